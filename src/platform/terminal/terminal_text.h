// Bytes of the PC character set as a terminal is to show them where they
// reach one without the screen being drawn (the plain lines of a run on a
// terminal that cannot address its cursor, a rendered output): every byte
// as the screen shows it (glyph_table.h), so that nothing of the case data
// acts on the terminal (an escape sequence that sets the window title or
// the clipboard, or clears the screen); only the line ends stay line ends.
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal/glyph_table.h"

namespace willasm::platform {

// bytes with each byte as glyphs shows it; a line feed, and a carriage
// return right before one, stay as they are.
std::string shownOnTerminal(std::string_view bytes, const GlyphTable& glyphs);

// The diagnostic lines (their controls already shown as escapes) as they
// are to be written to fd: where fd is a terminal outside a UTF-8 locale,
// each byte as the locale's character set shows it (without line drawing:
// the lines stand after the terminal is given back); elsewhere as they are.
std::string diagnosticsFor(int fd, std::string_view lines);

}  // namespace willasm::platform
