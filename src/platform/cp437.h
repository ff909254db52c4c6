// The PC character set (code page 437): the Unicode character each byte
// stands for, for display.
#pragma once

#include <string>
#include <string_view>

namespace willasm::platform {

// Appends the UTF-8 form of a byte's character, with the glyphs the PC
// shows for the control codes; 0 shows as a blank.
void appendCp437AsUtf8(std::string& out, unsigned char byte);

// The Unicode character a byte stands for (the PC's glyph for a control
// code; a blank for 0).
char32_t cp437CodePoint(unsigned char byte);

// A printable ASCII character that looks like the byte's character: the
// byte itself from 32 to 126, the letter without its accent, "+", "-" and
// "|" for box drawing, "#" for shades and blocks, and "?" where nothing
// comes close. For a terminal that can show neither the character nor a
// line drawing for it.
char cp437LookAlike(unsigned char byte);

// A text of the PC character set in UTF-8, its control bytes left out (a
// title, a name a reader shows).
std::string cp437TextAsUtf8(std::string_view text);

// The byte whose character (or control glyph) is the Unicode character
// cp: cp itself below 128, else the byte 0 to 255 that shows it; -1 for a
// character the PC character set does not hold.
int cp437ByteOf(char32_t cp);

// A UTF-8 text from outside (the print service's words) in the PC
// character set, to be shown: a character the set does not hold, a control
// character and a byte that is no UTF-8 each become "?".
std::string utf8TextAsCp437(std::string_view text);

}  // namespace willasm::platform
