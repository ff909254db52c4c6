// The fake platform used by tests: a virtual 80x25 screen, a scripted key
// queue, a fixed clock and a launcher that records the hand-back.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "platform/process/clock.h"
#include "platform/terminal/keyboard.h"
#include "platform/process/launcher.h"
#include "platform/terminal/screen.h"

namespace willasm::platform {

// One write as it reached the screen: where it started and its bytes.
struct ScreenWrite {
  int row, column;
  std::string text;
};

struct Cell {
  unsigned char ch = ' ';
  int foreground = kLightGrey;
  int background = kBlack;
};

class FakeScreen : public Screen {
 public:
  FakeScreen();

  void moveCursor(int row, int column) override;
  void write(std::string_view text) override;
  void setColours(int foreground, int background) override;
  void setCursorVisible(bool visible) override { cursorVisible_ = visible; }
  void clear() override;
  void bell() override { ++bells_; }
  void tone(int hertz, int milliseconds) override;
  void flush() override { ++flushes_; }
  bool drawn() const override { return drawn_; }
  void plainLine(std::string_view line) override { plainLines_.emplace_back(line); }
  void plainMessage(std::string_view line) override { plainMessages_.emplace_back(line); }
  const std::vector<std::string>& plainMessages() const { return plainMessages_; }

  // Plays a screen with no terminal behind it.
  void setDrawn(bool drawn) { drawn_ = drawn; }
  const std::vector<std::string>& plainLines() const { return plainLines_; }
  int flushes() const { return flushes_; }

  // Row 1..25 as 80 bytes.
  std::string row(int row) const;
  // All 25 rows, each with trailing blanks removed, joined with '\n'.
  std::string text() const;
  const Cell& cell(int row, int column) const;
  // Every write since the start, in order.
  const std::vector<ScreenWrite>& writes() const { return writes_; }

  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }
  int bells() const { return bells_; }
  int tones() const { return tones_; }
  int clears() const { return clears_; }
  int foreground() const { return fg_; }
  int background() const { return bg_; }

 private:
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells_;
  int row_ = 1, column_ = 1;
  int fg_ = kLightGrey, bg_ = kBlack;
  bool cursorVisible_ = true;
  bool drawn_ = true;
  std::vector<std::string> plainLines_;
  std::vector<std::string> plainMessages_;
  int bells_ = 0, tones_ = 0, clears_ = 0, flushes_ = 0;
  std::vector<ScreenWrite> writes_;
};

// Keys come from a script. F10 in the script, while armed, becomes a pending
// interrupt when it is reached. An interrupt can also be planned for the
// n-th call of takeInterrupt, to stop a run at an exact step.
class FakeKeyboard : public Keyboard {
 public:
  void push(int code) { script_.push_back(code); }
  void pushText(const std::string& text);
  // takeInterrupt reports a press on its n-th call from now (1 = next call).
  void interruptAtCheck(long n) { interruptAt_ = checks_ + n; }

  int readKey() override;
  void flush() override { ++flushes_; }
  void setInterruptArmed(bool armed) override { armed_ = armed; }
  bool takeInterrupt() override;

  bool armed() const { return armed_; }
  long checks() const { return checks_; }
  std::size_t pending() const { return script_.size(); }

 private:
  std::deque<int> script_;
  bool armed_ = false;
  bool latched_ = false;
  long checks_ = 0;
  long interruptAt_ = -1;
  int flushes_ = 0;
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(DateTime t) : t_(t) {}
  DateTime now() override { return t_; }

 private:
  DateTime t_;
};

class RecordingLauncher : public Launcher {
 public:
  void startMainProgram() override { ++starts_; }
  int starts() const { return starts_; }

 private:
  int starts_ = 0;
};

}  // namespace willasm::platform
