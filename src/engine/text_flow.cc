#include "engine/text_flow.h"

#include "engine/conditions.h"
#include "engine/inline_codes.h"
#include "engine/numbers.h"

namespace willasm {

void TextFlow::reset() { line_ = OutputLine{}; }

void TextFlow::emit(bool hard) {
  hooks_.checkInterrupt();
  line_.hardBreak = hard;
  sink_.emitLine(line_);
  line_.text.clear();
  line_.length = 0;
}

void TextFlow::layOut(std::string_view text) {
  keepText_ = true;
  std::size_t centre = text.find("#C");
  if (centre != std::string_view::npos) {
    line_.text = centreText(text.substr(centre + 2), case_.textWidth);
    emit(true);
    return;
  }
  emit(true);  // every block starts with an empty line
  text_.assign(text);
  text_.push_back(' ');
  flowWords();
  emit(true);
}

void TextFlow::flowWords() {
  std::string_view rest(text_);
  while (!rest.empty()) {
    std::size_t len;
    if (rest.size() >= 5 && rest.compare(0, 5, "     ") == 0) {
      len = 5;
    } else {
      std::size_t blank = rest.find(' ');
      len = blank == std::string_view::npos ? rest.size() : blank + 1;
    }
    hooks_.checkInterrupt();
    filterWord(rest.substr(0, len));
    rest.remove_prefix(len);
  }
}

void TextFlow::filterWord(std::string_view w) {
  for (;;) {
    InlineCode c = findInlineCode(w);
    if (!c.found()) {
      if (keepText_ && !w.empty()) addWord(w);
      return;
    }
    std::string_view rest = w.substr(c.end());
    if (c.at > 0 && keepText_) addWord(w.substr(0, c.at));
    if (c.endIf()) {
      keepText_ = true;
    } else {
      bool held = conditionHolds(c.code, case_);
      hooks_.inlineCondition(c.code, held);
      if (!held) keepText_ = false;
    }
    if (rest.empty()) return;
    w = rest;
  }
}

void TextFlow::addWord(std::string_view w) {
  if (w.find("#@!") != std::string_view::npos) {
    emit(true);
    return;
  }
  int16 n = checked16(static_cast<long long>(w.size()));
  if (w == ". ") {
    w = ".";
  } else if (line_.length + n > case_.textWidth) {
    emit(false);
  }
  if (line_.text.empty() && w.compare(0, 3, "   ") != 0) {
    std::size_t first = w.find_first_not_of(' ');
    w.remove_prefix(first == std::string_view::npos ? w.size() : first);
  }
  line_.text.append(w);
  line_.length = add16(line_.length, n);
}

}  // namespace willasm
