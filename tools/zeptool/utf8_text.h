// UTF-8 text as template sources are written and as it turns up, typed by
// mistake, in templates and case files that hold PC characters.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace willasm::zeptool {

// Where the first character of two or more bytes begins in text at or
// after from; npos when there is none.
std::size_t findUtf8Sequence(std::string_view text, std::size_t from = 0);

// "U+20AC".
std::string codePointName(char32_t code);

// The characters (not bytes) in text before pos, plus one: the column a
// message names. A byte that is no UTF-8 stands in a column of its own, as
// an editor shows it.
long columnAt(std::string_view text, std::size_t pos);

// The same for many positions of one text, each counted on from the one
// before when they come in order (one pass over a long line).
class ColumnCounter {
 public:
  explicit ColumnCounter(std::string_view text) : text_(text) {}
  long columnAt(std::size_t pos);

 private:
  std::string_view text_;
  std::size_t counted_ = 0;  // the bytes counted so far
  long column_ = 1;          // the column at counted_
};

// The plain ASCII that stands in for a typographic character the PC
// character set lacks (curly quotes, dashes, the ellipsis, odd blanks),
// with how a message names it.
struct AsciiStandIn {
  std::string text;   // "'", "--", "...", " "; empty: leave the character out
  std::string words;  // "an ASCII apostrophe '"
};
std::optional<AsciiStandIn> asciiStandInFor(char32_t code);

// A combining accent (U+0300 to U+036F), which some editors save after the
// letter it belongs on instead of the accented letter.
bool isCombiningMark(char32_t code);
// The accented letter base and mark make ("e" and U+0301: U+00E9); 0 for
// none known.
char32_t composedLetter(char32_t base, char32_t mark);

// Whether the byte at an offset of a text was written byte by byte, so
// that UTF-8 there may have been typed by mistake (a source line's \xHH);
// nullptr: every byte (a template or case file).
using ByteByByte = std::function<bool(std::size_t)>;

// Where text holds a character typed in UTF-8 that will print as PC
// characters, at or after from; npos when there is none. A pair of box or
// block drawing characters whose bytes happen to form UTF-8 ("─┐" is C4
// BF) is the drawing it shows unless a letter or digit is glued to it.
std::size_t findTypedUtf8(std::string_view text, std::size_t from = 0,
                          const ByteByByte& byteByByte = nullptr);

// What UTF-8 in text does (as findTypedUtf8 finds it): its first
// character, the PC characters its bytes print as and the character's PC
// byte; empty for text without one.
std::string utf8TextWarning(std::string_view text, const ByteByByte& byteByByte = nullptr);

}  // namespace willasm::zeptool
