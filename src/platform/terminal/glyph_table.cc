#include "platform/terminal/glyph_table.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/terminal/terminal_caps.h"

namespace willasm::platform {

namespace {

bool namesUtf8(std::string_view value) {
  std::string v = lowerAscii(value);
  return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
}

// The VT100 line-drawing character (as acsc names them) that stands for a
// character of the PC set; 0 for none. Double lines are drawn single.
char lineDrawingFor(unsigned char byte) {
  // 0xB0 to 0xDB: shades, box drawing and the full block.
  static const char kBoxes[] =
      "aaaxuuukkuxkjjjk"
      "mvwtqnttmlvwtqnv"
      "vwwmmllnnjl0";
  if (byte >= 0xB0 && byte <= 0xDB) return kBoxes[byte - 0xB0];
  switch (byte) {
    case 0x04: return '`';  // diamond
    case 0x10: case 0x1A: return '+';  // arrows right
    case 0x11: case 0x1B: return ',';  // arrows left
    case 0x18: case 0x1E: return '-';  // arrows up
    case 0x19: case 0x1F: return '.';  // arrows down
    case 0x9C: return '}';  // pound
    case 0xE3: return '{';  // pi
    case 0xF1: return 'g';  // plus or minus
    case 0xF2: return 'z';  // greater than or equal
    case 0xF3: return 'y';  // less than or equal
    case 0xF8: return 'f';  // degree
    case 0xF9: case 0xFA: return '~';  // bullet
    default: return 0;
  }
}

// What the terminal takes for a line-drawing character, from its acsc
// pairs; 0 when it has none for it.
char fromMap(const std::string& map, char wanted) {
  for (std::size_t i = 0; i + 1 < map.size(); i += 2)
    if (map[i] == wanted) return map[i + 1];
  return 0;
}

// The one byte, 160 or above, that codeset has for a character given in
// UTF-8; 0 when it has none (or only a longer form, which could take two
// cells).
class CodesetBytes {
 public:
  explicit CodesetBytes(std::string_view codeset)
      : cd_(::iconv_open(std::string(codeset).c_str(), "UTF-8")) {}
  ~CodesetBytes() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd_);
  }
  CodesetBytes(const CodesetBytes&) = delete;
  CodesetBytes& operator=(const CodesetBytes&) = delete;

  unsigned char byteFor(std::string utf8) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return 0;
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char out[8];
    char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    char* to = out;
    std::size_t outLeft = sizeof out;
    if (::iconv(cd_, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    // A stateful set ends with its shift back.
    if (::iconv(cd_, nullptr, nullptr, &to, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    if (to - out != 1) return 0;
    unsigned char b = static_cast<unsigned char>(out[0]);
    return b >= 0xA0 ? b : 0;
  }

 private:
  iconv_t cd_;
};

}  // namespace

GlyphTable::GlyphTable(std::string_view codeset, const TerminalCaps* caps) {
  utf8_ = namesUtf8(codeset);
  if (utf8_) return;
  const std::string noMap;
  const std::string& map = caps ? caps->lineDrawingMap() : noMap;
  if (caps) {
    drawingOn_ = caps->lineDrawingOn();
    drawingOff_ = caps->lineDrawingOff();
  }
  CodesetBytes codesetBytes(codeset);
  for (int b = 0; b < 256; ++b) {
    unsigned char byte = static_cast<unsigned char>(b);
    byte_[byte] = cp437LookAlike(byte);
    if (byte >= 32 && byte < 127) continue;
    std::string utf8;
    appendCp437AsUtf8(utf8, byte);
    if (unsigned char own = codesetBytes.byteFor(utf8)) {
      byte_[byte] = static_cast<char>(own);
      continue;
    }
    char drawing = lineDrawingFor(byte);
    char mapped = drawing ? fromMap(map, drawing) : 0;
    if (mapped) {
      byte_[byte] = mapped;
      drawn_[byte] = true;
    }
  }
}

void GlyphTable::append(std::string& out, unsigned char byte, bool& lineDrawing) const {
  if (utf8_) {
    appendCp437AsUtf8(out, byte);
    return;
  }
  if (drawn_[byte] != lineDrawing) {
    out += drawn_[byte] ? drawingOn_ : drawingOff_;
    lineDrawing = drawn_[byte];
  }
  out.push_back(byte_[byte]);
}

void GlyphTable::endLineDrawing(std::string& out, bool& lineDrawing) const {
  if (!lineDrawing) return;
  out += drawingOff_;
  lineDrawing = false;
}

std::string GlyphTable::shown(std::string_view text) const {
  std::string out;
  bool lineDrawing = false;
  for (char c : text) append(out, static_cast<unsigned char>(c), lineDrawing);
  endLineDrawing(out, lineDrawing);
  return out;
}

bool environmentIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return namesUtf8(v);
  }
  return false;
}

std::string environmentCodeset() {
  // A locale object of its own: the program's own locale stays "C", so
  // nothing else (letter case, number formats) changes with it.
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr))
    return environmentIsUtf8() ? "UTF-8" : "ANSI_X3.4-1968";
  std::string codeset = ::nl_langinfo_l(CODESET, locale);
  ::freelocale(locale);
  return codeset;
}

}  // namespace willasm::platform
