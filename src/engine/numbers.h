// Numbers read from text, and rounding.
#pragma once

#include <string_view>

namespace willasm {

// Rounds to the nearest whole number, a half going to the even neighbour.
long long roundHalfEven(double value);

// The number two template characters name (answer references and condition
// codes): leading blanks skipped, optional sign, digits with an optional
// decimal point, rounded half to even; no digits gives 0.
int readCodeNumber(std::string_view text);

// A record's 3-byte length field: leading blanks skipped, digits up to the
// first non-digit; no digits gives 0. Most fields are digits after the
// blanks.
int readLengthFieldOtherwise(std::string_view field);
inline int readLengthField(std::string_view field) {
  auto digit = [](char ch) { return static_cast<unsigned char>(ch - '0') < 10; };
  if (field.size() == 3 && digit(field[2])) {
    if (digit(field[1])) {
      if (digit(field[0])) return (field[0] - '0') * 100 + (field[1] - '0') * 10 + (field[2] - '0');
      if (field[0] == ' ') return (field[1] - '0') * 10 + (field[2] - '0');
    } else if (field[0] == ' ' && field[1] == ' ') {
      return field[2] - '0';
    }
  }
  return readLengthFieldOtherwise(field);
}

// centreText: puts (width - length) / 2 + 1 blanks (rounded half to even,
// never fewer than 0) in front of text.
std::string centreText(std::string_view text, int width);

}  // namespace willasm
