// The real screen on a Linux terminal.
//
// The screen draws with the terminal's own sequences (terminfo, VT
// fallback), collects everything in one buffer and sends it with one write
// per flush. It draws on the alternate screen where the terminal has one
// (the guard switches), in the 80x25 top-left corner of the window, and
// never scrolls: nothing is shown past column 80, wrapping at the margin is
// switched off while the program runs, and the bottom-right cell is left
// out on the rare terminal where writing it would scroll. A larger window
// keeps its default colours outside the corner. A window smaller than
// 80x25 (read at the start and on SIGWINCH) shows only a notice that says
// so, and the screen again once it is large enough. A terminal without
// colours gets standout where the screen has a help line or a highlight.
// Texts are bytes of the PC character set; they are shown as the matching
// glyphs on a UTF-8 terminal. Elsewhere a byte is shown as itself, except
// the ones a terminal would act on (0-31, 127 and the C1 codes 128-159),
// which are shown as look-alike printable characters.
//
// Without a terminal on standard output nothing is drawn and no escape
// sequence is written.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/files/write_all.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_guard.h"

namespace willasm::platform {

// Appends how a byte of the PC character set is shown: its UTF-8 glyph, or
// on other terminals the byte itself (0-31, 127 and 128-159, which a
// terminal would act on, as a look-alike printable character).
void appendGlyph(std::string& out, unsigned char byte, bool utf8);

// True when the locale settings of the environment name UTF-8.
bool environmentIsUtf8();

class TerminalScreen : public Screen {
 public:
  // Draws on the terminal at fd described by caps. With caps null there is
  // no terminal: nothing is drawn and plainLine writes to fd (the bytes as
  // they are, or as the screen shows them when fd is a terminal after all). The guard, if
  // any, learns whether the cursor is hidden and says when the terminal was
  // taken again after a stop (the next flush then draws everything again).
  TerminalScreen(int fd, const TerminalCaps* caps, bool utf8, TerminalGuard* guard = nullptr);
  ~TerminalScreen() override;

  void moveCursor(int row, int column) override;
  void write(std::string_view text) override;
  void setColours(int foreground, int background) override;
  void setCursorVisible(bool visible) override;
  void clear() override;
  void bell() override;
  void tone(int hertz, int milliseconds) override;
  void flush() override;
  bool drawn() const override { return caps_ != nullptr; }
  void plainLine(std::string_view line) override;
  void plainMessage(std::string_view line) override;

  // Someone else had the terminal meanwhile: the colours are sent again
  // before the next text.
  void forgetShownState() { shownFg_ = shownBg_ = -1; }
  // Draws every cell this screen has drawn once more, and the cursor where
  // it stands (after a stop, when the shell had the terminal meanwhile).
  // Done by the next flush after the program was continued.
  void redrawAll();

 private:
  void applyColours();
  void readWindowSize();
  // The window cannot show the 80x25 screen / has room beyond it.
  bool tooSmall() const;
  bool larger() const;
  // Draws the whole window again: the screen, or the notice of a window
  // too small for it.
  void repaint();
  void drawNotice();

  // What each cell of the 80x25 corner shows; fg < 0: never drawn here (it
  // holds what was on the terminal before).
  struct Cell {
    unsigned char ch = ' ';
    signed char fg = -1, bg = -1;
  };
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> shown_{};

  int fd_;
  const TerminalCaps* caps_;
  bool utf8_;
  // No screen is drawn, but fd is a terminal: the plain lines are shown as
  // the screen would show their bytes, not acted on.
  bool plainOnTerminal_ = false;
  TerminalGuard* guard_;
  // A terminal that takes nothing for the device time-out, or that went
  // away, has no one left to show anything to: a drawn screen's failures
  // are not the run's.
  WritePolicy policy_;
  std::string out_;
  int row_ = 1, column_ = 1;
  bool addressed_ = false;  // the terminal's cursor is at row_, column_
  // moveCursor was called and no write followed: flush puts the cursor there.
  bool cursorMoved_ = false;
  int fg_ = kLightGrey, bg_ = kBlack;
  int windowRows_ = kScreenRows, windowColumns_ = kScreenColumns;
  bool repaintPending_ = false;
  int shownFg_ = -1, shownBg_ = -1;
};

}  // namespace willasm::platform
