#include "engine/word_by_word_flow.h"

#include <algorithm>
#include <string>

#include "engine/conditions.h"
#include "engine/inline_codes.h"
#include "engine/numbers.h"

namespace willasm::test {

void WordByWordFlow::emit(bool hard) {
  // The reference is held against hooks and sinks that always go on.
  (void)hooks_.checkInterrupt();
  line_.hardBreak = hard;
  (void)sink_.emitLine(line_);
  line_.text.clear();
  line_.length = 0;
}

void WordByWordFlow::layOut(std::string_view text) {
  sinceEndIf_.clear();
  std::size_t centre = text.find(kCentreMark);
  if (centre != std::string_view::npos) {
    line_.text = centreText(text.substr(centre + kCentreMark.size()), case_.textWidth);
    emit(true);
    return;
  }
  emit(true);
  // Every word ends in a blank: the last one takes a blank after the text.
  const std::string padded = std::string(text) + ' ';
  const std::string_view t = padded;
  std::size_t pos = 0;
  while (pos < t.size()) {
    std::size_t to;
    if (t.compare(pos, kIndentation.size(), kIndentation) == 0)
      to = pos + kIndentation.size();
    else
      to = t.find(' ', pos) + 1;
    filterWord(t.substr(pos, to - pos));
    pos = to;
  }
  emit(true);
}

bool WordByWordFlow::kept() const {
  return std::find(sinceEndIf_.begin(), sinceEndIf_.end(), false) == sinceEndIf_.end();
}

// A word is cut at its in-line codes; the pieces between them are kept or
// dropped by the rule of kept().
void WordByWordFlow::filterWord(std::string_view w) {
  while (!w.empty()) {
    InlineCode c = findInlineCode(w);
    if (!c.found()) {
      if (kept()) addWord(w);
      return;
    }
    if (c.at > 0 && kept()) addWord(w.substr(0, c.at));
    if (c.endIf()) {
      sinceEndIf_.clear();
    } else {
      bool held = conditionHolds(c.code, case_);
      hooks_.inlineCondition(c.code, held);
      sinceEndIf_.push_back(held);
    }
    w.remove_prefix(c.end());
  }
}

void WordByWordFlow::addWord(std::string_view w) {
  if (w.find(kForcedBreak) != std::string_view::npos) {
    emit(true);
    return;
  }
  int16 n = checked16(static_cast<long long>(w.size()));
  if (w == kBarePeriod)
    w = w.substr(0, 1);
  else if (line_.length + n > case_.textWidth)
    emit(false);
  // Blanks at the start of a line are dropped (but counted), unless the
  // word is an indentation.
  if (line_.text.empty() && w != kIndentation) {
    std::size_t first = w.find_first_not_of(' ');
    w.remove_prefix(first == std::string_view::npos ? w.size() : first);
  }
  line_.text.append(w);
  line_.length = add16(line_.length, n);
}

}  // namespace willasm::test
