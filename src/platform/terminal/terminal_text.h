// Bytes of the PC character set as a terminal is to show them where they
// reach one without the screen being drawn (the plain lines of a run on a
// terminal that cannot address its cursor, a rendered output): every byte
// as the screen shows it (appendGlyph), so that nothing of the case data
// acts on the terminal (an escape sequence that sets the window title or
// the clipboard, or clears the screen); only the line ends stay line ends.
#pragma once

#include <string>
#include <string_view>

namespace willasm::platform {

// bytes with each byte as the screen shows it in the UTF-8 form (utf8) or
// the terminal's own; a line feed, and a carriage return right before one,
// stay as they are.
std::string shownOnTerminal(std::string_view bytes, bool utf8);

}  // namespace willasm::platform
