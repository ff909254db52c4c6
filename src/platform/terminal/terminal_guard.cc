#include "platform/terminal/terminal_guard.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/signal_cleanup.h"
#include "platform/terminal/cursor_report.h"

namespace willasm::platform {

namespace {

// The guard the handlers give back: set by install, cleared when it ends.
TerminalGuard* volatile gInstalled = nullptr;
bool gAtExitInstalled = false;

// SIGPIPE is not among them: the program ignores it (setUpProcess).
const int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT,
                             SIGSEGV, SIGBUS, SIGFPE, SIGILL};
const int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

void copyInto(char* dst, std::size_t capacity, std::size_t& length, const std::string& s) {
  length = s.size() < capacity ? s.size() : capacity;
  std::memcpy(dst, s.data(), length);
}

}  // namespace

TerminalGuard::~TerminalGuard() {
  restore(TCSADRAIN);
  if (gInstalled == this) gInstalled = nullptr;
}

void TerminalGuard::send(const char* data, std::size_t size) {
  if (state_.outFd >= 0) writeAll(state_.outFd, std::string_view(data, size), policy_);
}

void TerminalGuard::restore(int when) {
  if (!state_.held) return;
  state_.held = 0;
  // While only the input modes are changed, nothing was sent to the screen.
  if (state_.modesOnly == 0) {
    if (state_.everResized)
      send(state_.restoreResized, state_.restoreResizedLength);
    else if (state_.keepLine)
      send(state_.restoreKeepingLine, state_.restoreKeepingLineLength);
    else
      send(state_.restore, state_.restoreLength);
  }
  if (state_.haveTermios) ::tcsetattr(state_.inFd, when, &state_.saved);
}

void TerminalGuard::take() {
  if (state_.haveTermios) ::tcsetattr(state_.inFd, TCSADRAIN, &state_.raw);
  send(state_.reclaim, state_.reclaimLength);
  if (state_.cursorHidden) send(state_.hideCursor, state_.hideCursorLength);
  state_.held = 1;
}

void TerminalGuard::giveBack() {
  if (cursorReportAwaited_ && state_.held && state_.haveTermios) {
    std::string typed;
    awaitCursorReport(state_.inFd, cursorReportDeadline_, typed);
  }
  cursorReportAwaited_ = false;
  restore(TCSADRAIN);
}

void TerminalGuard::takeAgain() {
  if (!state_.held) take();
}

bool TerminalGuard::takeRedrawWanted() {
  if (!state_.retaken) return false;
  state_.retaken = 0;
  return true;
}

bool TerminalGuard::takeResized() {
  if (!state_.resized) return false;
  state_.resized = 0;
  return true;
}

void TerminalGuard::onResize(int) {
  if (TerminalGuard* g = gInstalled) {
    g->state_.resized = 1;
    g->state_.everResized = 1;
  }
}

void TerminalGuard::restoreAtExit() {
  if (TerminalGuard* g = gInstalled) g->restore(TCSADRAIN);
}

// Every other signal is held back meanwhile, and a second one finds this
// handler still in place: it (SIGHUP in the grace time of a print command
// that ignores SIGTERM, a second SIGTERM) must not end the program before
// the clean-up has ended the command and removed the temporary file. A
// print job that is not whole keeps the run going until it is canceled
// (holdEndingSignal): the terminal stays as it is meanwhile.
void TerminalGuard::onFatalSignal(int sig) {
  if (holdEndingSignal(sig)) return;
  endBySignal(sig, restoreFromHandler);
}

void TerminalGuard::restoreFromHandler() {
  if (TerminalGuard* g = gInstalled) g->restore(TCSANOW);
}

// A stop: the terminal as it was found while stopped, the program's modes
// again once continued.
void TerminalGuard::onStopSignal(int sig) {
  int saved = errno;
  TerminalGuard* g = gInstalled;
  bool held = g && g->held();
  if (g) g->restore(TCSANOW);
  installHandler(sig, SIG_DFL, SA_RESTART);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);  // stops here until SIGCONT
  installHandler(sig, onStopSignal, SA_RESTART);
  if (held) {
    // The shell had the terminal meanwhile: the line is no longer the main
    // program's.
    g->state_.keepLine = 0;
    g->take();
    g->state_.retaken = 1;
  }
  errno = saved;
}

// Continued after a stop that was not ours to see (SIGSTOP): the shell may
// have changed the modes meanwhile.
void TerminalGuard::onContinue(int) {
  int saved = errno;
  TerminalGuard* g = gInstalled;
  if (g && g->held()) {
    g->state_.keepLine = 0;
    g->take();
    g->state_.retaken = 1;
  }
  errno = saved;
}

void TerminalGuard::install(int inFd, int outFd, const TerminalCaps* caps) {
  State& s = state_;
  s.held = 0;
  s.inFd = inFd;
  s.haveTermios = inFd >= 0 && ::tcgetattr(inFd, &s.saved) == 0;
  if (s.haveTermios) {
    s.raw = s.saved;
    // Single key presses without echo; Ctrl-C, Ctrl-S and Enter come as the
    // bytes they are. Output processing stays as it was, so that a plain
    // line written to standard error still starts at the left.
    s.raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    s.raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    s.raw.c_cc[VMIN] = 1;
    s.raw.c_cc[VTIME] = 0;
  }
  s.outFd = caps ? outFd : -1;
  if (caps) {
    copyInto(s.restore, sizeof s.restore, s.restoreLength, caps->handBack());
    copyInto(s.restoreResized, sizeof s.restoreResized, s.restoreResizedLength,
             caps->handBack(true));
    copyInto(s.reclaim, sizeof s.reclaim, s.reclaimLength, caps->takeOver());
    copyInto(s.hideCursor, sizeof s.hideCursor, s.hideCursorLength, caps->cursorInvisible());
  }
  s.cursorHidden = 0;
  s.keepLine = 0;
  policy_.noProgressLimit = deviceNoProgressLimit();
  gInstalled = this;
  if (!gAtExitInstalled) {
    std::atexit(restoreAtExit);
    gAtExitInstalled = true;
  }
  for (int sig : kFatalSignals)
    if (!inheritedIgnored(sig)) installEndingHandler(sig, onFatalSignal);
  for (int sig : kStopSignals)
    if (!inheritedIgnored(sig)) installHandler(sig, onStopSignal, SA_RESTART);
  installHandler(SIGCONT, onContinue, SA_RESTART);
  if (caps) installHandler(SIGWINCH, onResize, SA_RESTART);
  // Where the main program left the cursor matters only where its screen
  // comes back: the line it stands on is kept then.
  if (caps && s.haveTermios && caps->hasAlternateScreen() && !caps->cursorReportQuery().empty()) {
    s.modesOnly = 1;
    s.held = 1;
    ::tcsetattr(s.inFd, TCSADRAIN, &s.raw);
    cursorReportDeadline_ =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kLateCursorReportMs);
    int column =
        askCursorColumn(inFd, outFd, caps->cursorReportQuery(), kCursorReportTimeoutMs, typedAhead_);
    copyInto(s.restoreKeepingLine, sizeof s.restoreKeepingLine, s.restoreKeepingLineLength,
             caps->handBack(false, true));
    s.keepLine = column > 1 ? 1 : 0;
    cursorReportAwaited_ = column == 0;
    s.modesOnly = 0;
  }
  take();
}

}  // namespace willasm::platform
