// The real keyboard on a Linux terminal: keys read from standard input and
// decoded (key_decoder.h). Without a terminal on standard input keys are
// read from it as bytes, decoded the same way, and its end ends the input
// for good.
#pragma once

#include <chrono>
#include <functional>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/terminal_guard.h"

namespace willasm::platform {

class TerminalKeyboard : public Keyboard {
 public:
  // Keys from fd: a terminal already in raw input mode (isTerminal) or a
  // scripted input. The decoder knows the terminal's key sequences. The
  // guard, if any, says when the screen wants drawing again, and whether
  // the answer to its cursor question is still to come (taken out of the
  // input when it does).
  TerminalKeyboard(int fd, bool isTerminal, KeyDecoder decoder,
                   TerminalGuard* guard = nullptr);

  int readKey() override;
  // Drops the type-ahead of a terminal; a scripted input is not type-ahead
  // and loses nothing.
  void flush() override;
  void setInterruptArmed(bool armed) override { decoder_.setInterruptArmed(armed); }
  // Looks at the terminal every so many calls, and at the input at most
  // once per poll interval, so it costs next to nothing between the steps
  // of the run.
  bool takeInterrupt() override;
  void lookAtTerminal() override;
  // Called while a key is waited for, and from takeInterrupt (also while a
  // printer stalls), when the guard wants the screen drawn again (the
  // window changed size, or the program was continued after a stop).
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
  TerminalGuard* guard_;
  bool ended_ = false;
  std::function<void()> resume_;
  Clock::time_point lastByte_{};
  long long lastPollMs_ = -1000000;
  int stepsUntilLook_ = 0;  // calls of takeInterrupt that only take a latched press
};

}  // namespace willasm::platform
