// What the engine needs from the layers above it: somewhere to put lines
// (page composition) and the run's step hooks (progress, interrupt key).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/documents.h"
#include "platform/int16.h"

namespace willasm {

struct BlockState;

// How a step that may ask the user ends: the run goes on, or the user
// answered R (back to the main program) and nothing more of the run is
// done. Each layer hands it on up to the run.
enum class [[nodiscard]] Answer { Continue, Return };

// The output line being built. `length` is the running count the width
// test uses; it can exceed the text's size. A line that is one stretch of
// the text being laid out is handed on as that stretch (`slice`, valid only
// during emitLine), not copied into `text`; bytes() is the line either way.
struct OutputLine {
  std::string text;
  int16 length = 0;
  bool hardBreak = true;
  bool sliced = false;
  std::string_view slice;

  std::string_view bytes() const { return sliced ? slice : std::string_view(text); }
};

class PageSink {
 public:
  virtual ~PageSink() = default;
  // Resets the page state for a new document.
  virtual void startDocument() = 0;
  // The will's title lines (nothing for other documents).
  virtual void writePageHead() = 0;
  // A body line: counted against the page (a full page ends first). Empties
  // `line`.
  virtual Answer emitLine(OutputLine& line) = 0;
  // A line outside the page count.
  virtual void writePlainLine(std::string_view text) = 0;
  // Ends the page (a body line past its room ends one too).
  virtual Answer endPage() = 0;
  // After the last line of document d (0..4): its closing line, and its
  // last page ended.
  virtual Answer endDocument(int16 d) = 0;
};

class AssemblyHooks {
 public:
  virtual ~AssemblyHooks() = default;
  // One progress step, at the start of every block repetition.
  virtual void advanceProgress() = 0;
  // Called once per record read into a block (up to its control record),
  // per block repetition and per line laid out; acts on a pending
  // interrupt key.
  virtual Answer checkInterrupt() = 0;

  // Tracing, for tools that show why text was or was not output; a run
  // ignores both.
  // A block repetition (its entry number set) and whether its block
  // condition held; article is the article number it gets, 0 for none.
  virtual void blockRepetition(const BlockState& block, bool held, int16 article) {
    (void)block, (void)held, (void)article;
  }
  // An in-line condition code met in a word being output, and whether it held.
  virtual void inlineCondition(std::string_view code, bool held) { (void)code, (void)held; }
  // A body line about to go to the page sink: the words it holds came from
  // the bytes [from, to) of the text being laid out (the block repetition's
  // prepared text); from == to for a line without words.
  virtual void lineWords(std::size_t from, std::size_t to) { (void)from, (void)to; }
};

}  // namespace willasm
