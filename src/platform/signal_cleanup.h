// What a run must not leave behind when a signal ends it: the temporary
// file a Will.TXT is being written under, and a print command still
// running. The owners note them here while they exist; the handlers of the
// terminating signals call cleanUpAfterFatalSignal. One of each at a time.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>

namespace willasm::platform {

// The file `name` (copied, at most 255 bytes) in the folder open at dirFd;
// nullptr forgets it.
void noteTemporaryFile(int dirFd, const char* name);
// The process group of a running print command; 0 forgets it.
void noteChildGroup(pid_t group);

// Removes the noted file and ends the noted process group (SIGTERM, then
// SIGKILL after the grace time). Async-signal-safe.
void cleanUpAfterFatalSignal();

// Installs handler for sig; with blockAll every other signal waits while
// it runs. Async-signal-safe.
void installHandler(int sig, void (*handler)(int), int flags, bool blockAll = false);
// Whether the parent set sig to be ignored: it stays ignored then.
bool inheritedIgnored(int sig);
// Called last in a handler installed with SA_RESETHAND and blockAll: the
// signal, let through alone, ends the program as it would have without the
// handler. Async-signal-safe.
void endAsUnhandled(int sig);

// For a program without a terminal guard (zeptool): the signals sent to end
// it (SIGTERM, SIGHUP, SIGINT, SIGQUIT) first clean up, so that a file being
// replaced leaves no temporary file behind.
void cleanUpOnEndingSignals();

// Sends SIGTERM to the process group of pid, waits up to grace for pid to
// end, then SIGKILL to the group; reaps pid. Returns its wait status.
// Async-signal-safe.
int endProcessGroup(pid_t pid, std::chrono::milliseconds grace);

// Holds back the signals sent to end the run (SIGTERM, SIGHUP, SIGINT,
// SIGQUIT) for its life: what is made between the start and the noting of
// it (a temporary file, a print command) is never left behind by one of
// them. A signal that came meanwhile takes effect at the end.
class EndingSignalsHeldBack {
 public:
  EndingSignalsHeldBack();
  ~EndingSignalsHeldBack();
  EndingSignalsHeldBack(const EndingSignalsHeldBack&) = delete;
  EndingSignalsHeldBack& operator=(const EndingSignalsHeldBack&) = delete;

 private:
  sigset_t saved_;
};

// The grace time between SIGTERM and SIGKILL: 2 s, or WILLASM_KILL_GRACE_MS.
std::chrono::milliseconds killGrace();

}  // namespace willasm::platform
