// What the output asks the user, through the run's prompter: before a
// stream is opened, and between the sheets of single-sheet printing. Each
// returns when the run may go on.
#pragma once

#include "engine/documents.h"

namespace willasm {

class OpenPrompts {
 public:
  virtual ~OpenPrompts() = default;
  // Will.TXT exists and is about to be replaced.
  virtual void confirmReplaceTextFile() = 0;
  // Before printer port 0..2 is opened.
  virtual void waitForPrinterReady(int port) = 0;
};

// The single-sheet prompt before the first printed page and after each one.
class SheetPrompter {
 public:
  virtual ~SheetPrompter() = default;
  virtual void sheetPrompt(PageEndKind kind) = 0;
};

}  // namespace willasm
