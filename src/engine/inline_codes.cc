/*
 * Finds in-line codes and picks their parts by fixed position, leaving the reading of numbers to
 * readCodeNumber.
 */
#include "engine/inline_codes.h"

#include "engine/mark_search.h"
#include "engine/numbers.h"

namespace willasm {

InlineCode findInlineCode(std::string_view text, std::size_t from) {
  InlineCode c;
  if (from > text.size()) return c;
  c.at = findMark(text, kInlineCodeMark, from);
  if (c.found()) c.code = text.substr(c.at + kInlineCodeMark.size(), kInlineCodeLength);
  return c;
}

int conditionAnswer(std::string_view code) {
  // A code of two characters or fewer names answer 0.
  return readCodeNumber(code.size() > 2 ? code.substr(2, 2) : std::string_view());
}

std::string_view conditionValue(std::string_view code) {
  // In "IF07=2" the answer is 7 and the value "2".
  return code.size() >= 6 ? code.substr(5, 1) : std::string_view();
}

int referenceAnswer(std::string_view digits) {
  return readCodeNumber(digits.substr(0, kReferenceDigits));
}

}  // namespace willasm
