// The real platform services of a Linux process.
#pragma once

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

 private:
  const FileSystem& files_;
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
