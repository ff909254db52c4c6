#include "zeptool/utf8_text.h"

#include <cstdio>

#include "platform/cp437.h"

namespace willasm::zeptool {

Utf8Char decodeUtf8(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  char32_t code, least;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F, least = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F, least = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07, least = 0x10000;
  else return {};
  if (text.size() - pos < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(pos + i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

std::size_t findUtf8Sequence(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0xC2 && decodeUtf8(text, i).length > 1) return i;
  return std::string_view::npos;
}

std::string codePointName(char32_t code) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  return name;
}

long columnAt(std::string_view text, std::size_t pos) {
  long column = 1;
  for (std::size_t i = 0; i < pos && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  return column;
}

std::string utf8TextWarning(std::string_view text) {
  std::size_t at = findUtf8Sequence(text);
  if (at == std::string_view::npos) return {};
  Utf8Char c = decodeUtf8(text, at);
  std::string_view bytes = text.substr(at, c.length);
  std::string hex, printed;
  for (char b : bytes) {
    char h[8];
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
