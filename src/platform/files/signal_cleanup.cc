#include "platform/files/signal_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/files/write_all.h"

namespace willasm::platform {

namespace {

constexpr long kDefaultGraceMs = 2000;

char gTemporary[256];
int gTemporaryFolder = -1;
volatile std::sig_atomic_t gHaveTemporary = 0;
volatile pid_t gChildGroup = 0;
// killGrace(), read when a group is noted: the signal handlers must not read
// the environment.
volatile long gGraceMs = kDefaultGraceMs;
// The cancel of an unfinished print job, and the ending signal recorded
// while it is noted.
std::function<void()> gJobCancel;
volatile std::sig_atomic_t gHoldEnding = 0;
volatile std::sig_atomic_t gHeldSignal = 0;
char gLastWords[256];
volatile std::sig_atomic_t gHaveLastWords = 0;

bool isEndingSignal(int sig) {
  return sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT;
}


}  // namespace

std::chrono::milliseconds killGrace() {
  const char* set = std::getenv("WILLASM_KILL_GRACE_MS");
  long ms = set && *set ? std::strtol(set, nullptr, 10) : kDefaultGraceMs;
  return std::chrono::milliseconds(ms >= 0 ? ms : kDefaultGraceMs);
}

void noteTemporaryFile(int dirFd, const char* name) {
  gHaveTemporary = 0;
  if (!name) return;
  std::size_t n = std::strlen(name);
  if (n >= sizeof gTemporary) n = sizeof gTemporary - 1;
  std::memcpy(gTemporary, name, n);
  gTemporary[n] = '\0';
  gTemporaryFolder = dirFd;
  gHaveTemporary = 1;
}

void noteChildGroup(pid_t group) {
  gGraceMs = killGrace().count();
  gChildGroup = group;
}

void noteUnfinishedJob(std::function<void()> cancel) {
  if (cancel) {
    gJobCancel = std::move(cancel);
    gHoldEnding = 1;
    return;
  }
  gHoldEnding = 0;
  gJobCancel = nullptr;
  // A signal recorded meanwhile ends the program now. Not blocked here: the
  // handler runs at once and does not come back.
  if (int sig = gHeldSignal) {
    gHeldSignal = 0;
    ::raise(sig);
  }
}

bool holdEndingSignal(int sig) {
  if (!gHoldEnding || !isEndingSignal(sig)) return false;
  // The first one ends the program.
  if (gHeldSignal == 0) gHeldSignal = sig;
  return true;
}

void actOnEndingSignal() {
  if (gHeldSignal == 0) return;
  // Another signal while the cancel runs is recorded too: the cancel ends
  // before any of them ends the program. (A copy: the cancel forgets the
  // noted one.)
  std::function<void()> cancel = gJobCancel;
  if (cancel) cancel();
  noteUnfinishedJob(nullptr);
}

void noteLastWords(const char* line) {
  gHaveLastWords = 0;
  if (!line) return;
  std::size_t n = std::strlen(line);
  if (n >= sizeof gLastWords - 1) n = sizeof gLastWords - 2;
  std::memcpy(gLastWords, line, n);
  gLastWords[n] = '\n';
  gLastWords[n + 1] = '\0';
  gHaveLastWords = 1;
}

int endProcessGroup(pid_t pid, std::chrono::milliseconds grace) {
  int status = 0;
  ::kill(-pid, SIGTERM);
  ::kill(-pid, SIGCONT);  // a stopped command must be able to end
  long waitedMs = 0;
  for (;;) {
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) return status;
    if (waitedMs >= grace.count()) {
      ::kill(-pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    timespec ts{0, 10 * 1000000L};
    ::nanosleep(&ts, nullptr);
    waitedMs += 10;
  }
  // Whatever else of the group is left goes too.
  ::kill(-pid, SIGKILL);
  return status;
}

EndingSignalsHeldBack::EndingSignalsHeldBack() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&ending, sig);
  ::sigprocmask(SIG_BLOCK, &ending, &saved_);
}

EndingSignalsHeldBack::~EndingSignalsHeldBack() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

void cleanUpAfterFatalSignal() {
  int saved = errno;
  if (gHaveTemporary) {
    ::unlinkat(gTemporaryFolder, gTemporary, 0);
    gHaveTemporary = 0;
  }
  pid_t group = gChildGroup;
  if (group > 0) {
    gChildGroup = 0;
    endProcessGroup(group, std::chrono::milliseconds(gGraceMs));
  }
  if (gHaveLastWords) {
    gHaveLastWords = 0;
    writeAll(STDERR_FILENO, gLastWords);
  }
  errno = saved;
}

void installHandler(int sig, void (*handler)(int), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

void installEndingHandler(int sig, void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = 0;
  ::sigaction(sig, &sa, nullptr);
}

bool inheritedIgnored(int sig) {
  struct sigaction old;
  return ::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

namespace {

// Set by the first ending signal's handler.
std::atomic<int> gEnding{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in signal handlers");

}  // namespace

void endBySignal(int sig, void (*first)()) {
  if (gEnding.exchange(1) != 0) {
    // Another thread's handler is ending the program; this thread, with
    // every signal held back, waits for it.
    for (;;) ::pause();
  }
  if (first) first();
  cleanUpAfterFatalSignal();
  // Now, and only now, the signal may take its default action: raised
  // while held back, then let through alone.
  installHandler(sig, SIG_DFL, 0);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::raise(sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + sig);  // not reached: the signal ends the program
}

namespace {

void onEndingSignal(int sig) {
  if (holdEndingSignal(sig)) return;
  endBySignal(sig, nullptr);
}

}  // namespace

void cleanUpOnEndingSignals() {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
    if (!inheritedIgnored(sig)) installEndingHandler(sig, onEndingSignal);
}

}  // namespace willasm::platform
