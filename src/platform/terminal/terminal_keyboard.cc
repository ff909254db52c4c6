#include "platform/terminal/terminal_keyboard.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/signal_cleanup.h"
#include "platform/terminal/cursor_report.h"

namespace willasm::platform {

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(10);
// A step of the run takes well under a microsecond to some microseconds:
// a press is seen within a fraction of a millisecond all the same.
constexpr int kStepsPerLook = 64;
}

TerminalKeyboard::TerminalKeyboard(int fd, bool isTerminal, KeyDecoder decoder,
                                   TerminalGuard* guard)
    : fd_(fd), terminal_(isTerminal), decoder_(std::move(decoder)), guard_(guard) {}

int TerminalKeyboard::msLeftForSequence() const {
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastByte_);
  long left = kEscapeDelayMs - static_cast<long>(waited.count());
  return left > 0 ? static_cast<int>(left) : 0;
}

bool TerminalKeyboard::readInput(int waitMs) {
  if (ended_) return false;
  // A scripted input is read no further than the queue has room: nothing
  // of it is lost and an endless one costs nothing. A terminal's type-ahead
  // beyond the queue is dropped.
  char buf[256];
  std::size_t want = terminal_ ? sizeof buf : std::min(sizeof buf, decoder_.room());
  if (want == 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int ready = ::poll(&p, 1, waitMs);
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return false;
  ssize_t n = ::read(fd_, buf, want);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return true;
    ended_ = true;  // the terminal went away
    return false;
  }
  if (n == 0) {
    ended_ = true;
    return false;
  }
  lastByte_ = Clock::now();
  std::string_view got(buf, static_cast<std::size_t>(n));
  std::string rest;
  if (guard_ && guard_->cursorReportAwaited()) {
    rest.assign(got);
    if (takeCursorReport(rest) > 0) {
      guard_->noteCursorReport();
      got = rest;
    }
  }
  decoder_.feed(got);
  return true;
}

void TerminalKeyboard::drainInput() {
  // Bounded: an input that never ends (a flood of type-ahead) is not read
  // to its end.
  for (int reads = 0; reads < 16 && readInput(0); ++reads) {
  }
  if (decoder_.waiting() && (ended_ || msLeftForSequence() == 0)) decoder_.timeout();
}

int TerminalKeyboard::readKey() {
  for (;;) {
    // An ending signal that came while a print job is unfinished (it ended
    // the wait with EINTR) is acted on here: the job is canceled first.
    actOnEndingSignal();
    if (guard_ && guard_->redrawWanted() && resume_) resume_();
    if (decoder_.hasKey()) return decoder_.nextKey();
    if (ended_) {
      decoder_.timeout();
      if (decoder_.hasKey()) continue;
      return keys::kInputEnded;
    }
    if (decoder_.waiting()) {
      if (!readInput(msLeftForSequence()) && !ended_) decoder_.timeout();
    } else {
      readInput(-1);
    }
  }
}

void TerminalKeyboard::flush() {
  if (!terminal_) return;
  drainInput();
  // A sequence that has begun is waited for, so that its tail is not taken
  // for keys of its own.
  while (decoder_.waiting() && !ended_) {
    if (!readInput(msLeftForSequence()) && !ended_) decoder_.timeout();
  }
  decoder_.dropKeys();
}

// A window that changed size meanwhile is drawn again here, so that a
// stalled printer does not keep the screen from it. The next takeInterrupt
// looks at the input again: the run is waiting, not stepping.
void TerminalKeyboard::lookAtTerminal() {
  if (guard_ && guard_->redrawWanted() && resume_) resume_();
  stepsUntilLook_ = 0;
}

bool TerminalKeyboard::takeInterrupt() {
  // Called between any two steps of the run, a million times in a long
  // will, and about every 20 ms while a printer takes its time (after
  // lookAtTerminal). Between steps, only every kStepsPerLook-th call looks
  // at the terminal and the coarse clock, and the input is looked at only
  // every kPollInterval.
  if (stepsUntilLook_ > 0) {
    --stepsUntilLook_;
    return decoder_.takeInterrupt();
  }
  lookAtTerminal();
  stepsUntilLook_ = kStepsPerLook - 1;
  if (decoder_.interruptArmed() && !ended_) {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    long long ms = static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    if (ms - lastPollMs_ >= kPollInterval.count()) {
      lastPollMs_ = ms;
      drainInput();
    }
  }
  return decoder_.takeInterrupt();
}

}  // namespace willasm::platform
