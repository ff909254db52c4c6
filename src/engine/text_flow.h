// Text flow: the prepared text of one block repetition laid out as body
// lines. The text is cut into words (a run of characters up to and
// including the next blank, or five blanks), each word passes the in-line
// conditions, and the kept pieces fill lines up to the text width. Forced
// line ends ("#@!" in a word), the bare period (". " as a word) and the
// centred line ("#C") take effect here.
//
// The width test counts every piece with its own length, leading blanks
// that are dropped at the start of a line included, so a line's count can
// exceed its text; a word longer than the width goes alone onto a line.
#pragma once

#include <string>
#include <string_view>

#include "casedata/case_data.h"
#include "engine/page_sink.h"

namespace willasm {

class TextFlow {
 public:
  TextFlow(const CaseData& caseData, PageSink& sink, AssemblyHooks& hooks)
      : case_(caseData), sink_(sink), hooks_(hooks) {}

  // Lays out one prepared text: when it holds "#C", the text after it as
  // one centred line; otherwise an empty line, the text's words in lines,
  // and its last line (also when empty). The in-line conditions start with
  // text kept.
  void layOut(std::string_view text);

  // Drops the line being built (a new document).
  void reset();

 private:
  void flowWords();
  void filterWord(std::string_view w);
  void addWord(std::string_view w);
  void emit(bool hard);

  const CaseData& case_;
  PageSink& sink_;
  AssemblyHooks& hooks_;

  OutputLine line_;
  bool keepText_ = true;
  std::string text_;
};

}  // namespace willasm
