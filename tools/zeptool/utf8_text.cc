/*
 * Finds UTF-8 sequences in text meant for PC characters and words a warning about the first one.
 * Positions are byte offsets; columnAt turns one into a character count.
 */
#include "zeptool/utf8_text.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace willasm::zeptool {

std::size_t findUtf8Sequence(std::string_view text, std::size_t from) {
  // Lead bytes of valid longer sequences start at 0xC2, so lower bytes skip the decoding.
  for (std::size_t i = from; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0xC2 && platform::decodeUtf8(text, i).length > 1) return i;
  return std::string_view::npos;
}

std::string codePointName(char32_t code) {
  char name[16];
  // Four digits are a minimum: 0xE9 gives U+00E9, 0x1F600 gives U+1F600.
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  return name;
}

long columnAt(std::string_view text, std::size_t pos) {
  long column = 1;
  // Continuation bytes (10xxxxxx) add nothing: after the two bytes of é the column is 2.
  for (std::size_t i = 0; i < pos && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  return column;
}

std::string utf8TextWarning(std::string_view text) {
  std::size_t at = findUtf8Sequence(text);
  if (at == std::string_view::npos) return {};
  platform::Utf8Char c = platform::decodeUtf8(text, at);
  std::string_view bytes = text.substr(at, c.length);
  std::string hex, printed;
  for (char b : bytes) {
    char h[8];
    std::snprintf(h, sizeof h, "\\x%02X", static_cast<unsigned char>(b));
    hex += h;
    platform::appendCp437AsUtf8(printed, static_cast<unsigned char>(b));
  }
  // For é, bytes C3 A9 print as ├⌐ and pc is 0x82; below 128, pcByte goes unused.
  int pc = platform::cp437ByteOf(c.code);
  char pcByte[8];
  std::snprintf(pcByte, sizeof pcByte, "\\x%02X", static_cast<unsigned>(pc));
  return "\"" + std::string(bytes) + "\" (" + codePointName(c.code) + ") typed as UTF-8: its bytes " +
         hex + " print as the PC characters \"" + printed + "\"" +
         (pc >= 128 ? "; its PC byte is " + std::string(pcByte)
                    : "; the PC character set has no " + codePointName(c.code));
}

}  // namespace willasm::zeptool
