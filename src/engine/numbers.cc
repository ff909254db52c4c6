/*
 * Reads the numbers written in templates and centres lines, with one rounding rule, half to even,
 * shared by both. Malformed text raises no error here: reading stops at the first character that
 * does not fit.
 */
#include "engine/numbers.h"

#include <cmath>
#include <string>

namespace willasm {

long long roundHalfEven(double value) {
  double floor = std::floor(value);
  double diff = value - floor;
  long long base = static_cast<long long>(floor);
  if (diff > 0.5) return base + 1;
  if (diff < 0.5) return base;
  // An exact half: 2.5 gives 2 and 3.5 gives 4. It works below zero too, where an odd base leaves
  // -1: -2.5 has base -3 and gives -2.
  return (base % 2 == 0) ? base : base + 1;
}

int readCodeNumber(std::string_view text) {
  auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
  // The usual two digits need no rounding; forms such as " 7" or "-3" take the longer way below.
  if (text.size() == 2 && digit(text[0]) && digit(text[1])) return (text[0] - '0') * 10 + text[1] - '0';
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  double value = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      value += (text[i] - '0') * scale;
      scale /= 10;
      digits = true;
    }
  }
  if (!digits) return 0;
  return static_cast<int>(roundHalfEven(negative ? -value : value));
}

// The fields that are not one to three digits after blanks.
int readLengthFieldOtherwise(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  int n = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) n = n * 10 + (field[i] - '0');
  return n;
}

std::string centreText(std::string_view text, int width) {
  long long blanks = roundHalfEven((static_cast<double>(width) - static_cast<double>(text.size())) / 2 + 1);
  // A text far wider than the line gives a negative count, which would become a huge size in the
  // cast below.
  if (blanks < 0) blanks = 0;
  std::string out(static_cast<std::size_t>(blanks), ' ');
  out.append(text);
  return out;
}

}  // namespace willasm
