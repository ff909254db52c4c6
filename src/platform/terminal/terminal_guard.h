// The guard that gives the terminal back as it was found on every way out
// of the program: normal exit, the terminating signals (SIGTERM, SIGHUP and
// the others), and the end of the session. On a stop (SIGTSTP, SIGTTIN,
// SIGTTOU) it gives the terminal back too and takes it again when the
// program is continued; the screen then draws itself again, as it does when
// the window changes size (SIGWINCH). Taking the terminal switches to its
// alternate screen where it has one; giving it back leaves the cursor
// shown at column 1 of an empty line (TerminalCaps::handBack).
//
// The signal handlers reach the one installed guard; everything else is
// handed the guard it works with. Its state is plain data, so that the
// handlers can use it.
#pragma once

#include <termios.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>

#include "platform/files/write_all.h"
#include "platform/terminal/terminal_caps.h"

namespace willasm::platform {

class TerminalGuard {
 public:
  // Not installed: holds nothing, gives nothing back.
  TerminalGuard() = default;
  // Gives the terminal back; the handlers forget this guard.
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  // Takes the terminal: the keyboard at inFd (-1: none) to raw input without
  // echo, the screen at outFd described by caps (null: nothing drawn) to no
  // wrapping at the margin. Installs the handlers; this guard becomes the
  // one they give back. One installed guard at a time.
  void install(int inFd, int outFd, const TerminalCaps* caps);

  // Gives the terminal back as it was found (right before the exec of the
  // main program); nothing when it is not held. A cursor position the
  // terminal has not answered yet is waited for first, a while
  // (kLateCursorReportMs after the question), so that its answer does not
  // reach the main program as keys; what else is typed meanwhile is lost.
  void giveBack();
  // Takes it again after giveBack (the exec failed).
  void takeAgain();
  bool held() const { return state_.held != 0; }

  // The screen hid or showed the cursor: taking the terminal again after a
  // stop hides it again.
  void noteCursorHidden(bool hidden) { state_.cursorHidden = hidden ? 1 : 0; }
  // True once the terminal was given back and taken again by a stop and a
  // continue, or its window changed size, until the screen took note.
  bool redrawWanted() const { return state_.retaken != 0 || state_.resized != 0; }
  // True when the terminal was taken again after a stop; clears it.
  bool takeRedrawWanted();
  // True when the window changed size (SIGWINCH) since the last call.
  bool takeResized();
  // The keys typed ahead that install read while it asked the terminal
  // where the cursor stands; cleared.
  std::string takeTypedAhead() { return std::move(typedAhead_); }
  // The terminal's answer to the cursor question is still to come (it came
  // too late for install); noteCursorReport: the keyboard took it.
  bool cursorReportAwaited() const { return cursorReportAwaited_; }
  void noteCursorReport() { cursorReportAwaited_ = false; }


 private:
  struct State {
    int inFd = -1;
    bool haveTermios = false;
    termios saved{};
    termios raw{};
    int outFd = -1;
    char restore[512] = {};
    std::size_t restoreLength = 0;
    char restoreResized[512] = {};  // once the window changed size
    std::size_t restoreResizedLength = 0;
    // While the main program's line is kept (the cursor stood after text
    // on it, and no one else had the terminal since).
    char restoreKeepingLine[512] = {};
    std::size_t restoreKeepingLineLength = 0;
    volatile std::sig_atomic_t keepLine = 0;
    char reclaim[128] = {};
    std::size_t reclaimLength = 0;
    char hideCursor[32] = {};
    std::size_t hideCursorLength = 0;
    volatile std::sig_atomic_t held = 0;  // the terminal is changed now
    // Only the input modes are changed yet (the cursor is being asked for).
    volatile std::sig_atomic_t modesOnly = 0;
    volatile std::sig_atomic_t cursorHidden = 0;
    volatile std::sig_atomic_t retaken = 0;
    volatile std::sig_atomic_t resized = 0;
    volatile std::sig_atomic_t everResized = 0;
  };
  // Async-signal-safe: write and tcsetattr only.
  void restore(int when);
  void take();
  void send(const char* data, std::size_t size);

  static void onFatalSignal(int sig);
  static void restoreFromHandler();
  static void onStopSignal(int sig);
  static void onContinue(int sig);
  static void onResize(int sig);
  static void restoreAtExit();

  State state_;
  std::string typedAhead_;
  bool cursorReportAwaited_ = false;
  std::chrono::steady_clock::time_point cursorReportDeadline_;
  // The terminal's writes: a terminal that takes nothing for the device
  // time-out, or that went away, has no one left to show anything to; its
  // failures are not the run's.
  WritePolicy policy_;
};

}  // namespace willasm::platform
