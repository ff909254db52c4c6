/*
 * Keeps one temporary file and one child process group noted in plain globals, which a signal
 * handler can read without locks or allocation. Normal code notes them; onEndingSignal, once
 * installed by cleanUpOnEndingSignals, clears away what is noted through cleanUpAfterFatalSignal
 * and then lets endAsUnhandled end the program. EndingSignalsHeldBack covers the gap between
 * making such a thing and noting it.
 */
#include "platform/signal_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

}  // namespace

std::chrono::milliseconds killGrace() {
  const char* set = std::getenv("WILLASM_KILL_GRACE_MS");
  long ms = set && *set ? std::strtol(set, nullptr, 10) : kDefaultGraceMs;
  return std::chrono::milliseconds(ms >= 0 ? ms : kDefaultGraceMs);
}

void noteTemporaryFile(int dirFd, const char* name) {
  // The flag is down while name and folder change and goes up last, so a handler that cuts in
  // never pairs the new name with the old folder.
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
  // Stored before the group, so that a handler that sees the group finds its grace already set.
  gGraceMs = killGrace().count();
  gChildGroup = group;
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
    // Time is counted in sleeps of 10 ms: with a grace of 25 ms, SIGKILL comes after the third
    // sleep, at 30.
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
  // The interrupted code may be about to read errno, which the calls below can change.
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
  errno = saved;
}

void installHandler(int sig, void (*handler)(int), int flags, bool blockAll) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  if (blockAll)
    sigfillset(&sa.sa_mask);
  else
    sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

bool inheritedIgnored(int sig) {
  struct sigaction old;
  return ::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

// While the handler's mask blocks sig, the raise only leaves it pending; the unblocking delivers
// it.
void endAsUnhandled(int sig) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::raise(sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

namespace {

void onEndingSignal(int sig) {
  cleanUpAfterFatalSignal();
  endAsUnhandled(sig);
}

}  // namespace

void cleanUpOnEndingSignals() {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
    if (!inheritedIgnored(sig)) installHandler(sig, onEndingSignal, SA_RESETHAND, true);
}

}  // namespace willasm::platform
