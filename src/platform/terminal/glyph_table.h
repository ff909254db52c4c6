// How the characters of the PC character set are shown on a terminal, by
// the character set of its locale. In UTF-8 each is its own glyph. In any
// other character set a character is sent as that set's own byte where the
// set has it (Latin-1 has the accented letters, ß, £, ½ and more), as the
// terminal's line drawing where its description has one for it (box
// drawing, shades and a few symbols), and otherwise as a plain ASCII
// look-alike ("+", "-", "|", "#", the letter without its accent). Every
// character takes exactly one cell, and nothing is sent that the terminal
// would act on or that its character set does not hold.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace willasm::platform {

class TerminalCaps;

class GlyphTable {
 public:
  // codeset: the locale's character set as nl_langinfo(CODESET) names it;
  // caps: the terminal's line drawing (null: none).
  GlyphTable(std::string_view codeset, const TerminalCaps* caps);
  static GlyphTable utf8() { return GlyphTable("UTF-8", nullptr); }

  bool isUtf8() const { return utf8_; }

  // Appends how byte is shown. lineDrawing says whether the terminal is in
  // its line-drawing set; it is switched in and out as the glyphs need.
  void append(std::string& out, unsigned char byte, bool& lineDrawing) const;
  // Leaves the line-drawing set if the terminal is in it.
  void endLineDrawing(std::string& out, bool& lineDrawing) const;
  // The glyphs of a whole text, the terminal left out of line drawing.
  std::string shown(std::string_view text) const;

 private:
  bool utf8_ = false;
  // For another character set: the byte sent for each character, and
  // whether it is sent in the line-drawing set.
  std::array<char, 256> byte_{};
  std::array<bool, 256> drawn_{};
  std::string drawingOn_, drawingOff_;
};

// True when the locale settings of the environment name UTF-8.
bool environmentIsUtf8();

// The character set of the locale the environment names (LC_ALL, LC_CTYPE,
// LANG). A locale that is not installed here tells nothing of it: then
// "UTF-8" where its name says so, as the terminal then most likely is, and
// plain ASCII otherwise.
std::string environmentCodeset();

}  // namespace willasm::platform
