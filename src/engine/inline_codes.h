// The codes written inside the words of a block text: in-line conditions
// ("%%" and the six characters after it), answer references ("@#" and the
// two characters after it) and the layout marks. The engine and the
// template checker both read them through these, so the rules stand in one
// place.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/ascii.h"

namespace willasm {

constexpr std::string_view kInlineCodeMark = "%%";
constexpr std::size_t kInlineCodeLength = 6;
constexpr std::string_view kEndIfCode = "END-IF";
constexpr std::string_view kReferenceMark = "@#";
constexpr std::size_t kReferenceDigits = 2;

// The layout marks: a word holding the forced line end ends the line; the
// text after the centre mark is one centred line; a word of five blanks is
// an indentation; ". " as a word is the bare period.
constexpr std::string_view kForcedBreak = "#@!";
constexpr std::string_view kCentreMark = "#C";
constexpr std::string_view kIndentation = "     ";
constexpr std::string_view kBarePeriod = ". ";

// An in-line code found in a text.
struct InlineCode {
  std::size_t at = std::string_view::npos;  // where its "%%" starts; npos: none
  // The characters after "%%": six, or fewer where the text ends. Text is
  // not cut at blanks here: a blank within the six is part of the code.
  std::string_view code;

  bool found() const { return at != std::string_view::npos; }
  bool endIf() const { return code == kEndIfCode; }
  // Where the text after the code goes on.
  std::size_t end() const { return at + kInlineCodeMark.size() + code.size(); }
};

// The first in-line code in text at or after from.
InlineCode findInlineCode(std::string_view text, std::size_t from = 0);

// A condition code ("IFnn=v"; in-line, any code but END-IF is taken as
// one): the answer its characters 3 and 4 name, and its value, character
// 6 ("~": the answer is given; empty when the code is shorter).
int conditionAnswer(std::string_view code);
std::string_view conditionValue(std::string_view code);
constexpr std::string_view kGivenValue = "~";

// The two letters a test begins with. A block condition is a test only
// when it begins with them, in capitals; an in-line code other than END-IF
// is read as a test whatever it begins with.
constexpr std::string_view kConditionPrefix = "IF";
constexpr bool isConditionCode(std::string_view code) {
  return code.substr(0, kConditionPrefix.size()) == kConditionPrefix;
}
// True when code begins with them in any letter case (for a template
// check: a test written in small letters).
constexpr bool beginsLikeConditionCode(std::string_view code) {
  return equalIgnoringAsciiCase(code.substr(0, kConditionPrefix.size()), kConditionPrefix);
}

// The answer the characters after "@#" name (as many as there are, at most
// two).
int referenceAnswer(std::string_view digits);

}  // namespace willasm
