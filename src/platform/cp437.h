// The PC character set (code page 437): the Unicode character each byte
// stands for, for display.
#pragma once

#include <string>

namespace willasm::platform {

// Appends the UTF-8 form of a byte's character, with the glyphs the PC
// shows for the control codes; 0 shows as a blank.
void appendCp437AsUtf8(std::string& out, unsigned char byte);

// The byte whose character (or control glyph) is the Unicode character
// cp: cp itself below 128, else the byte 0 to 255 that shows it; -1 for a
// character the PC character set does not hold.
int cp437ByteOf(char32_t cp);

}  // namespace willasm::platform
