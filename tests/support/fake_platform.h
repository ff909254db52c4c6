// The fake platform of the tests: a virtual 80x25 screen, a scripted key
// queue, a launcher that records the hand-back, printer ports and a file
// that keep in memory what is written to them.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/process/clock.h"
#include "platform/process/launcher.h"
#include "platform/printing/printer.h"
#include "platform/terminal/keyboard.h"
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
  void flush() override {}
  bool drawn() const override { return drawn_; }
  void plainLine(std::string_view line) override { plainLines_.emplace_back(line); }
  void plainMessage(std::string_view line) override { plainMessages_.emplace_back(line); }
  const std::vector<std::string>& plainMessages() const { return plainMessages_; }

  // Plays a screen with no terminal behind it.
  void setDrawn(bool drawn) { drawn_ = drawn; }
  const std::vector<std::string>& plainLines() const { return plainLines_; }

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
  int bells_ = 0, tones_ = 0, clears_ = 0;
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
  void flush() override {}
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
};

class RecordingLauncher : public Launcher {
 public:
  void startMainProgram() override { ++starts_; }
  int starts() const { return starts_; }

 private:
  int starts_ = 0;
};

// Keeps everything appended in memory, and whether it was closed: a file,
// or a printer stream with no use for anything but the bytes.
class MemoryFile : public PrinterStream {
 public:
  void append(std::string_view data) override { contents_.append(data); }
  void flush() override {}
  void close() override { closed_ = true; }
  const std::string& contents() const { return contents_; }
  bool closed() const { return closed_; }

 private:
  std::string contents_;
  bool closed_ = false;
};

// Ports that keep what is written, per port. A port reports the status set
// for it, or, while statuses are queued for it, the next of those.
class MemoryPrinterPorts : public PrinterPorts {
 public:
  int16 status(int port) override;
  std::unique_ptr<PrinterStream> open(int port) override;
  void setStatus(int port, int16 s) { statuses_[port] = s; }
  // Statuses reported by the next reads, one each, before the set one.
  void queueStatuses(int port, std::deque<int16> s) { queued_[port] = std::move(s); }
  int statusReads(int port) const { return reads_[port]; }
  int opens(int port) const { return opens_[port]; }
  // Streams closed, as against abandoned.
  int closes(int port) const { return closes_[port]; }
  // How much of what was written had been flushed (or closed) last.
  std::size_t flushed(int port) const { return flushed_[port]; }
  const std::string& written(int port) const { return written_[port]; }

 private:
  int16 statuses_[3] = {0, 0, 0};
  std::deque<int16> queued_[3];
  int reads_[3] = {0, 0, 0};
  int opens_[3] = {0, 0, 0};
  int closes_[3] = {0, 0, 0};
  std::size_t flushed_[3] = {0, 0, 0};
  std::string written_[3];
};

}  // namespace willasm::platform
