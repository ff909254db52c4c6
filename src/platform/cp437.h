// The PC character set (code page 437): the Unicode character each byte
// stands for, for display.
#pragma once

#include <string>

namespace willasm::platform {

// Appends the UTF-8 form of a byte's character, with the glyphs the PC
// shows for the control codes; 0 shows as a blank.
void appendCp437AsUtf8(std::string& out, unsigned char byte);

}  // namespace willasm::platform
