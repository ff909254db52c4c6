/*
 * Turns bytes into glyphs one at a time, carrying the line-drawing state along; diagnostics take
 * this path only on a terminal outside a UTF-8 locale.
 */
#include "platform/terminal/terminal_text.h"

#include "platform/terminal/glyph_table.h"
#include "platform/terminal/is_terminal.h"

namespace willasm::platform {

std::string shownOnTerminal(std::string_view bytes, const GlyphTable& glyphs) {
  std::string out;
  out.reserve(bytes.size());
  bool lineDrawing = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    // In "a\r\n" both line-end bytes pass through, while the \r in "a\rb", or one that ends the
    // input, becomes a glyph.
    bool lineEnd = c == '\n' || (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n');
    if (lineEnd) {
      glyphs.endLineDrawing(out, lineDrawing);
      out.push_back(c);
    } else {
      glyphs.append(out, static_cast<unsigned char>(c), lineDrawing);
    }
  }
  glyphs.endLineDrawing(out, lineDrawing);
  return out;
}

std::string diagnosticsFor(int fd, std::string_view lines) {
  if (!isTerminal(fd)) return std::string(lines);
  GlyphTable glyphs(environmentCodeset(), nullptr);
  if (glyphs.isUtf8()) return std::string(lines);
  return shownOnTerminal(lines, glyphs);
}

}  // namespace willasm::platform
