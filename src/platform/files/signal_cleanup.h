// What a run must not leave behind when a signal ends it: the temporary
// file a Will.TXT is being written under, and a print command still
// running. The owners note them here while they exist; the handlers of the
// terminating signals call cleanUpAfterFatalSignal. One of each at a time.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>

namespace willasm::platform {

// The file `name` (copied, at most 255 bytes) in the folder open at dirFd;
// nullptr forgets it.
void noteTemporaryFile(int dirFd, const char* name);
// The process group of a running print command; 0 forgets it.
void noteChildGroup(pid_t group);

// Removes the noted file, ends the noted process group (SIGTERM, then
// SIGKILL after the grace time) and writes the noted last words to
// standard error. Async-signal-safe.
void cleanUpAfterFatalSignal();

// A job of the print service that is not whole yet can only be canceled by
// asking the service, which a signal handler cannot do. While its cancel is
// noted, the handlers of the signals sent to end the run (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT) only record the signal (holdEndingSignal); the run acts
// on it at its next step or wait (actOnEndingSignal): the cancel runs, and
// then the signal ends the program as it would have. Empty forgets it, and
// a signal recorded meanwhile then ends the program at once.
void noteUnfinishedJob(std::function<void()> cancel);
// Called first by a handler of an ending signal: true when the signal is
// only recorded, and the handler returns at once. Async-signal-safe.
bool holdEndingSignal(int sig);
// When one waits: runs the noted cancel, forgets it and ends the program
// with the signal (through its handler, which now cleans up and ends).
void actOnEndingSignal();
// A line for standard error (copied, at most 255 bytes) that a signal
// ending the program must still say, once the terminal is given back
// (a job that may still print); nullptr forgets it.
void noteLastWords(const char* line);

// Installs handler for sig with flags; nothing else is held back while it
// runs. Async-signal-safe.
void installHandler(int sig, void (*handler)(int), int flags);
// Installs handler for a signal that ends the program. It stays installed
// (a second signal never meets the default action in its place), and every
// other signal waits while it runs.
void installEndingHandler(int sig, void (*handler)(int));
// Whether the parent set sig to be ignored: it stays ignored then.
bool inheritedIgnored(int sig);
// The body of a handler installed by installEndingHandler. The first
// signal, on whichever thread it comes, does first (null: nothing), the
// clean-up, and ends the program as that signal would have without the
// handler; any signal after it waits for that end. So any number of
// signals, at any moment, end with the clean-up done once.
// Async-signal-safe.
[[noreturn]] void endBySignal(int sig, void (*first)());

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
