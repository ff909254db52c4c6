// The real platform services of a Linux process.
#pragma once

#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/launcher.h"
#include "platform/screen.h"

namespace willasm::platform {

class SystemClock : public Clock {
 public:
  DateTime now() override;
};

// Execs ./TALO (or its case-insensitive match) in place of this process.
class ExecLauncher : public Launcher {
 public:
  explicit ExecLauncher(const FileSystem& files) : files_(files) {}
  void startMainProgram() override;

  // release runs right before the exec and gives the terminal back as it
  // was found; reclaim runs when the exec failed and the program goes on.
  void setTerminalHandover(std::function<void()> release, std::function<void()> reclaim) {
    release_ = std::move(release);
    reclaim_ = std::move(reclaim);
  }

 private:
  const FileSystem& files_;
  std::function<void()> release_, reclaim_;
};

// A screen that shows nothing: used when there is no terminal to draw on.
class NullScreen : public Screen {
 public:
  void moveCursor(int, int) override {}
  void write(std::string_view) override {}
  void setColours(int, int) override {}
  void setCursorVisible(bool) override {}
  void clear() override {}
  void bell() override {}
  void tone(int, int) override {}
  void flush() override {}
};

// A keyboard without keys: every wait ends at once with no key.
class NullKeyboard : public Keyboard {
 public:
  int readKey() override { return keys::kInputEnded; }
  void flush() override {}
  void setInterruptArmed(bool) override {}
  bool takeInterrupt() override { return false; }
};

}  // namespace willasm::platform
