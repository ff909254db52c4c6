#include "platform/terminal/terminal_text.h"

#include "platform/terminal/terminal_screen.h"

namespace willasm::platform {

std::string shownOnTerminal(std::string_view bytes, bool utf8) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    bool lineEnd = c == '\n' || (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n');
    if (lineEnd)
      out.push_back(c);
    else
      appendGlyph(out, static_cast<unsigned char>(c), utf8);
  }
  return out;
}

}  // namespace willasm::platform
