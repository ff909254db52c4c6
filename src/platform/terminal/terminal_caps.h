// What the program needs to know of its terminal, looked up once in the
// terminal description (terminfo) for TERM, with the common xterm/VT
// sequences where TERM is unknown or a capability is missing.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace willasm::platform {

class TerminalCaps {
 public:
  // Looks TERM up for the terminal on fd. Never fails: an unknown TERM
  // gives the VT fallback.
  static TerminalCaps lookUp(int fd);
  // The capabilities of a named terminal type (tests), or the fallback
  // when it is unknown.
  static TerminalCaps forType(const char* term, int fd);
  static TerminalCaps vtFallback();

  // Typed helpers; rows and columns are 1-based, colours ANSI numbers.
  std::string moveTo(int row, int column) const;
  std::string colours(int foreground, int background) const;
  const std::string& cursorInvisible() const { return civis_; }
  const std::string& cursorNormal() const { return cnorm_; }
  const std::string& clearScreen() const { return clear_; }
  const std::string& attributesOff() const { return sgr0_; }
  // The terminal's own default colour pair (may be empty).
  const std::string& originalColours() const { return op_; }
  const std::string& autoMarginOff() const { return rmam_; }
  const std::string& autoMarginOn() const { return smam_; }
  const std::string& bell() const { return bel_; }
  // False for a terminal without colours (no setaf/setab, or fewer than 8):
  // colours() then gives plain text or standout, never a colour.
  bool hasColours() const { return colour_; }

  // What takes the terminal over for the screen: the alternate screen where
  // there is one, wrapping at the margin off, the keypad mode the key
  // sequences are given for, line drawing made ready.
  std::string takeOver() const;
  // What gives it back: attributes and colours reset, the cursor shown,
  // wrapping on and the keypad as the description has it normally; then
  // the program's screen cleared in the terminal's default colours and
  // the screen from before (alternate screen), or else the cleared screen.
  // The cursor stands at column 1 of an empty line: of the next one where
  // it was after text on its line (cursorWithinLine), so that the text is
  // kept. After the window changed size the screen from before cannot come
  // back as it was (terminals fill or cut it in their own ways): it is
  // cleared as well.
  std::string handBack(bool windowResized = false, bool cursorWithinLine = false) const;

  // Line drawing: the switch in and out of the terminal's alternate
  // character set and its mapping (acsc: pairs of a VT100 line-drawing
  // character and what the terminal takes for it). Empty: none.
  const std::string& lineDrawingOn() const { return smacs_; }
  const std::string& lineDrawingOff() const { return rmacs_; }
  const std::string& lineDrawingMap() const { return acsc_; }
  // The screen from before comes back when the terminal is given back.
  bool hasAlternateScreen() const { return !rmcup_.empty(); }
  // The question for the cursor's position (u7); empty where
  // the description has none.
  const std::string& cursorReportQuery() const { return cursorReportQuery_; }

  // Whether rows can be moved (insert and delete line, or a scroll region),
  // and what moves rows top to bottom of a window of windowRows rows up by
  // lines (down where lines is negative), the rows outside staying where
  // they are; the rows that come in are blank. The cursor is left anywhere.
  // Empty where the terminal cannot, or lines keeps none of the rows.
  bool canScrollRows() const;
  std::string scrollRows(int top, int bottom, int lines, int windowRows) const;
  // True when the scroll region is how rows are moved: it is set for the
  // whole window again after a change of size.
  bool scrollsWithRegion() const { return canScrollRows() && !insertsAndDeletesLines(); }
  std::string wholeWindowRegion(int windowRows) const;

  // True when writing the last cell of the bottom row may scroll the
  // screen: the terminal wraps at the margin, cannot have that switched
  // off, and wraps at once rather than on the next character.
  bool lastCellScrolls() const { return am_ && rmam_.empty() && !xenl_; }
  // The Linux console, which has its own bell pitch and length escapes.
  bool linuxConsole() const { return linux_; }
  bool fromTerminfo() const { return terminfo_; }
  // False for a terminal known to have no cursor addressing (TERM=dumb, a
  // description without cup): it cannot show a full screen.
  bool canAddressCursor() const { return addressable_; }
  // The key sequences the description names, with their key codes.
  const std::vector<std::pair<std::string, int>>& keySequences() const { return keys_; }

 private:
  bool insertsAndDeletesLines() const;

  bool terminfo_ = false;
  bool addressable_ = true;
  std::string cup_, setaf_, setab_;
  std::string civis_, cnorm_, clear_, sgr0_, op_, rmam_, smam_, bel_;
  std::string smcup_, rmcup_, el_, standout_;
  std::string smkx_, rmkx_, smacs_, rmacs_, acsc_, enacs_, cursorReportQuery_;
  std::string il1_, dl1_, il_, dl_, csr_, ind_, ri_, indn_, rin_;
  bool am_ = true, xenl_ = true, linux_ = false, colour_ = true;
  int colourCount_ = 8;
  std::vector<std::pair<std::string, int>> keys_;
};

// PC colour number (0..15) to the ANSI colour number of the terminal.
int ansiColour(int pcColour);

// True when a pair of PC colours stands apart from the text of the screens
// (a help line, a highlight): on a terminal without colours it is shown in
// standout. The text colours are black or grey on grey, blue or black.
bool standsOut(int foreground, int background);

}  // namespace willasm::platform
