// What the output asks the user, through the run's prompter: before a
// stream is opened, and between the sheets of single-sheet printing. Each
// returns the user's answer: go on, or R (back to the main program).
#pragma once

#include "engine/documents.h"
#include "engine/page_sink.h"

namespace willasm {

class OpenPrompts {
 public:
  virtual ~OpenPrompts() = default;
  // Will.TXT exists and is about to be replaced.
  virtual Answer confirmReplaceTextFile() = 0;
  // Before printer port 0..2 is opened.
  virtual Answer waitForPrinterReady(int port) = 0;
};

// The single-sheet prompt before the first printed page and after each one.
class SheetPrompter {
 public:
  virtual ~SheetPrompter() = default;
  virtual Answer sheetPrompt(PageEndKind kind) = 0;
};

}  // namespace willasm
