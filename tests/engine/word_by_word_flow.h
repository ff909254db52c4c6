// The text flow as it is defined, one word at a time and nothing more: the
// reference the tests hold the engine's TextFlow (which takes runs of plain
// words a line at a time) against. Same interface and the same lines.
#pragma once

#include <string_view>
#include <vector>

#include "casedata/case_data.h"
#include "engine/page_sink.h"

namespace willasm::test {

class WordByWordFlow {
 public:
  WordByWordFlow(const CaseData& caseData, PageSink& sink, AssemblyHooks& hooks)
      : case_(caseData), sink_(sink), hooks_(hooks) {}

  void layOut(std::string_view text);

 private:
  void filterWord(std::string_view w);
  // The in-line conditions rule, stated on its own: text is kept unless a
  // condition met since the start of the text or the last END-IF failed.
  bool kept() const;
  void addWord(std::string_view w);
  void emit(bool hard);

  const CaseData& case_;
  PageSink& sink_;
  AssemblyHooks& hooks_;
  // Whether each condition met since the start of the text or the last
  // END-IF held.
  std::vector<bool> sinceEndIf_;
  OutputLine line_;
};

}  // namespace willasm::test
