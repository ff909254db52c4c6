// Keys as numeric codes: an ordinary key gives its byte (0..255), an
// extended key 256 x its PC scan code.
#pragma once


namespace willasm::platform {

namespace keys {
constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kHome = 0x4700;
constexpr int kUp = 0x4800;
constexpr int kPgUp = 0x4900;
constexpr int kEnd = 0x4F00;
constexpr int kDown = 0x5000;
constexpr int kPgDn = 0x5100;
constexpr int kF1 = 0x3B00;
constexpr int kF10 = 0x4400;
// Not keys: what readKey reports when no key came.
constexpr int kInputEnded = -1;   // a scripted input has run out for good
constexpr int kInterrupted = -2;  // the armed interrupt key was pressed
}  // namespace keys

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Waits for the next key and returns its code. While the interrupt key is
  // armed, F10 (and Ctrl-C) never come back as keys: they are latched as a
  // pending interrupt and the wait ends with kInterrupted. kInputEnded when
  // the input has ended for good (a scripted input that ran out).
  virtual int readKey() = 0;
  // Drops every key waiting in the type-ahead.
  virtual void flush() = 0;
  // Arms or disarms F10 as the interrupt key.
  virtual void setInterruptArmed(bool armed) = 0;
  // True once for each pending interrupt press; clears it. Cheap enough to
  // call between any two steps of the run.
  virtual bool takeInterrupt() = 0;
  // Called while the run waits on something else (a printer that takes its
  // time), armed or not: a screen that wants drawing again (the window
  // changed size) is drawn. takeInterrupt does the same.
  virtual void lookAtTerminal() {}
};

}  // namespace willasm::platform
