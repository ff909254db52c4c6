#pragma once

#include <memory>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_guard.h"
#include "platform/terminal/terminal_keyboard.h"
#include "platform/terminal/terminal_screen.h"

namespace willasm::platform {

// The program's terminal from start to end. Looks at standard input and
// output, makes the screen (terminal_screen.h) and the keyboard
// (terminal_keyboard.h), and installs the guard that takes the terminal and
// gives it back (terminal_guard.h). One session at a time.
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
