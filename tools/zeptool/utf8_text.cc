/*
 * Finds characters of two or more UTF-8 bytes in text whose bytes stand for PC characters, and
 * words the warning about them. utf8TextWarning takes the first place findTypedUtf8 reports, which
 * in turn filters what findUtf8Sequence yields. Beside these stand helpers that count columns,
 * offer ASCII substitutes and join a letter with its accent. ColumnCounter keeps its place in the
 * text between calls.
 */
#include "zeptool/utf8_text.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace willasm::zeptool {

namespace {

bool isAsciiLetterOrDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The PC's box and block drawing characters.
bool isDrawingByte(unsigned char c) { return c >= 0xB0 && c <= 0xDF; }

}  // namespace

std::size_t findUtf8Sequence(std::string_view text, std::size_t from) {
  // Bytes below 0xC2 are ASCII, continuation bytes or leads that valid UTF-8 never uses, so they
  // are passed over without decoding.
  for (std::size_t i = from; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0xC2 && platform::decodeUtf8(text, i).length > 1) return i;
  return std::string_view::npos;
}

std::string codePointName(char32_t code) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  return name;
}

long columnAt(std::string_view text, std::size_t pos) { return ColumnCounter(text).columnAt(pos); }

long ColumnCounter::columnAt(std::size_t pos) {
  // Counting only runs forward, so a position before the last one starts again at the first byte.
  if (pos < counted_) counted_ = 0, column_ = 1;
  // Each step takes at least one byte, so the loop ends even on a decoded length of 0. In "éa" (C3
  // A9 61), position 2 is reached in one step: column 2.
  for (; counted_ < pos && counted_ < text_.size(); ++column_)
    counted_ += std::max<std::size_t>(1, platform::decodeUtf8(text_, counted_).length);
  return column_;
}

std::optional<AsciiStandIn> asciiStandInFor(char32_t code) {
  switch (code) {
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x02BC:
      return AsciiStandIn{"'", "an ASCII apostrophe '"};
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033:
      return AsciiStandIn{"\"", "an ASCII double quote \""};
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2212:
      return AsciiStandIn{"-", "a hyphen -"};
    case 0x2014: case 0x2015:
      return AsciiStandIn{"--", "two hyphens --"};
    case 0x2026:
      return AsciiStandIn{"...", "three periods ..."};
    case 0x00A0: case 0x2002: case 0x2003: case 0x2004: case 0x2005: case 0x2006:
    case 0x2007: case 0x2008: case 0x2009: case 0x200A: case 0x202F: case 0x205F:
    case 0x3000:
      return AsciiStandIn{" ", "a blank"};
    case 0x200B: case 0x2060: case 0xFEFF:
      // An empty text is still an answer, unlike the nullopt for a character without a substitute.
      return AsciiStandIn{"", "nothing"};
    default:
      return std::nullopt;
  }
}

bool isCombiningMark(char32_t code) { return code >= 0x0300 && code <= 0x036F; }

char32_t composedLetter(char32_t base, char32_t mark) {
  // For each accent, the letters it goes on and the letters they make.
  struct Accent {
    char32_t mark;
    const char* bases;
    const char32_t* letters;
  };
  // bases and letters run in parallel and must keep the same order and length: with mark 0x0301,
  // "e" is at index 7, and so is U+00E9.
  static const Accent kAccents[] = {
      {0x0300, "AEIOUaeiou", U"\u00C0\u00C8\u00CC\u00D2\u00D9\u00E0\u00E8\u00EC\u00F2\u00F9"},
      {0x0301, "AEIOUYaeiouy",
       U"\u00C1\u00C9\u00CD\u00D3\u00DA\u00DD\u00E1\u00E9\u00ED\u00F3\u00FA\u00FD"},
      {0x0302, "AEIOUaeiou", U"\u00C2\u00CA\u00CE\u00D4\u00DB\u00E2\u00EA\u00EE\u00F4\u00FB"},
      {0x0303, "ANOano", U"\u00C3\u00D1\u00D5\u00E3\u00F1\u00F5"},
      {0x0308, "AEIOUaeiouy",
       U"\u00C4\u00CB\u00CF\u00D6\u00DC\u00E4\u00EB\u00EF\u00F6\u00FC\u00FF"},
      {0x030A, "Aa", U"\u00C5\u00E5"},
      {0x0327, "Cc", U"\u00C7\u00E7"},
  };
  for (const Accent& a : kAccents) {
    if (a.mark != mark) continue;
    for (std::size_t i = 0; a.bases[i] != '\0'; ++i)
      if (static_cast<char32_t>(a.bases[i]) == base) return a.letters[i];
  }
  return 0;
}

std::size_t findTypedUtf8(std::string_view text, std::size_t from, const ByteByByte& byteByByte) {
  auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t at = findUtf8Sequence(text, from); at != std::string_view::npos;
       at = findUtf8Sequence(text, at + 1)) {
    std::size_t length = platform::decodeUtf8(text, at).length;
    bool written = true, drawing = true;
    for (std::size_t i = at; i < at + length; ++i) {
      // One byte that was not written byte by byte rules out the whole sequence.
      written = written && (!byteByByte || byteByByte(i));
      drawing = drawing && isDrawingByte(byteAt(i));
    }
    if (!written) continue;
    bool inWord = (at > 0 && isAsciiLetterOrDigit(byteAt(at - 1))) ||
                  (at + length < text.size() && isAsciiLetterOrDigit(byteAt(at + length)));
    // Only two-byte sequences can be all drawing bytes, as longer ones begin at 0xE0 or above. C4
    // BF between blanks is skipped, but reported after an "a"; C3 A9 is reported anywhere, A9
    // being below 0xB0.
    if (drawing && !inWord) continue;
    return at;
  }
  return std::string_view::npos;
}

std::string utf8TextWarning(std::string_view text, const ByteByByte& byteByByte) {
  std::size_t at = findTypedUtf8(text, 0, byteByByte);
  if (at == std::string_view::npos) return {};
  platform::Utf8Char c = platform::decodeUtf8(text, at);
  std::string_view bytes = text.substr(at, c.length);
  std::string hex, printed;
  for (char b : bytes) {
    char h[8];
    // Without the cast, a signed char would be widened as a negative number and print as more than
    // two digits.
    std::snprintf(h, sizeof h, "\\x%02X", static_cast<unsigned char>(b));
    hex += h;
    platform::appendCp437AsUtf8(printed, static_cast<unsigned char>(b));
  }
  int pc = platform::cp437ByteOf(c.code);
  char pcByte[8];
  std::snprintf(pcByte, sizeof pcByte, "\\x%02X", static_cast<unsigned>(pc));
  return "\"" + std::string(bytes) + "\" (" + codePointName(c.code) + ") typed as UTF-8: its bytes " +
         hex + " print as the PC characters \"" + printed + "\"" +
         (pc >= 128 ? "; its PC byte is " + std::string(pcByte)
                    : "; the PC character set has no " + codePointName(c.code));
}

}  // namespace willasm::zeptool
