// The real screen and keyboard on a Linux terminal, and the session that
// holds them with the guard (terminal_guard.h) that gives the terminal back.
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
// sequence is written; without one on standard input keys are read from it
// as bytes, decoded the same way, and its end ends the input for good.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/terminal/glyph_table.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_guard.h"

namespace willasm::platform {

// Appends how a byte of the PC character set is shown: its UTF-8 glyph, or
// on other terminals the byte itself (0-31, 127 and 128-159, which a
// terminal would act on, as a look-alike printable character).
void appendGlyph(std::string& out, unsigned char byte, bool utf8);

class TerminalScreen : public Screen {
 public:
  // Draws on the terminal at fd described by caps. With caps null there is
  // no terminal: nothing is drawn and plainLine writes to fd. The guard, if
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

class TerminalKeyboard : public Keyboard {
 public:
  // Keys from fd: a terminal already in raw input mode (isTerminal) or a
  // scripted input. The decoder knows the terminal's key sequences. The
  // guard, if any, says when the screen wants drawing again.
  TerminalKeyboard(int fd, bool isTerminal, KeyDecoder decoder,
                   const TerminalGuard* guard = nullptr);

  int readKey() override;
  // Drops the type-ahead of a terminal; a scripted input is not type-ahead
  // and loses nothing.
  void flush() override;
  void setInterruptArmed(bool armed) override { decoder_.setInterruptArmed(armed); }
  // Looks at the input at most once per poll interval, so it costs next to
  // nothing between the steps of the run.
  bool takeInterrupt() override;
  // Called while a key is waited for when the guard wants the screen drawn
  // again (the program was continued after a stop).
  void setResumeHook(std::function<void()> hook) { resume_ = std::move(hook); }

 private:
  using Clock = std::chrono::steady_clock;
  // Waits up to waitMs (-1: no limit) for input and feeds what is there to
  // the decoder. False when nothing came.
  bool readInput(int waitMs);
  // Feeds everything already there; settles a sequence whose delay ran out.
  void drainInput();
  int msLeftForSequence() const;

  int fd_;
  bool terminal_;
  KeyDecoder decoder_;
  const TerminalGuard* guard_;
  bool ended_ = false;
  std::function<void()> resume_;
  Clock::time_point lastByte_{};
  long long lastPollMs_ = -1000000;
};

// The program's terminal from start to end. Looks at standard input and
// output, makes the screen and the keyboard, and installs the guard that
// takes the terminal and gives it back (terminal_guard.h). One session at
// a time.
class TerminalSession {
 public:
  TerminalSession(int inFd, int outFd);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  Screen& screen() { return *screen_; }
  Keyboard& keyboard() { return *keyboard_; }
  bool drawing() const { return screen_->drawn(); }

  // Sends what is pending and gives the terminal back as it was found
  // (right before the exec of the main program).
  void release();
  // Takes the terminal again after release (the exec failed).
  void reclaim();

 private:
  std::unique_ptr<TerminalCaps> caps_;
  std::unique_ptr<TerminalGuard> guard_;
  std::unique_ptr<TerminalScreen> screen_;
  std::unique_ptr<TerminalKeyboard> keyboard_;
};

}  // namespace willasm::platform
