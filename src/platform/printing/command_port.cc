#include "platform/printing/command_port.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/error.h"
#include "platform/files/errno_to_error_number.h"
#include "platform/files/signal_cleanup.h"

extern char** environ;

namespace willasm::platform {
namespace {

// An unnamed file for what a command writes to its error output.
// (A file system without unnamed files: the one of /tmp is tried too.)
UniqueFd scratchFile() {
  const char* dir = std::getenv("TMPDIR");
  for (const char* at : {dir && *dir ? dir : "/tmp", "/tmp"}) {
    OpenOutcome o = tryOpen(at, O_RDWR | O_TMPFILE, FileKind::Any, 0600);
    if (o.fd) return std::move(o.fd);
  }
  return UniqueFd();
}

// The first line of what a command wrote to its error output.
std::string firstLineOf(int fd) {
  if (fd < 0) return {};
  char buf[256];
  ssize_t got = ::pread(fd, buf, sizeof buf - 1, 0);
  std::string text(buf, got > 0 ? static_cast<std::size_t>(got) : 0);
  text.erase(std::min(text.find('\n'), text.size()));
  return text;
}

}  // namespace

CommandPortStream::CommandPortStream(std::string command, std::string name,
                                     std::chrono::milliseconds timeout,
                                     WaitHook waitHook)
    : PortStream(UniqueFd(), std::move(name), WritePolicy{timeout, {}}),
      command_(std::move(command)), timeout_(timeout), waitHook_(std::move(waitHook)) {
  policy_.whileWaiting = [this] { return whileWaiting(); };
}

CommandPortStream::~CommandPortStream() {
  if (open_) release(true);
}

void CommandPortStream::beforeWrite() {
  if (child_ < 0) start();
}

void CommandPortStream::close() {
  if (!open_) return;
  flush();
  int err = fd_.close();
  if (child_ >= 0 && !awaitCommandEnd()) return;
  // What is left in the pipe once the command has ended it never read.
  int unread = 0;
  if (readEnd_ && ::ioctl(readEnd_.get(), FIONREAD, &unread) != 0) unread = 0;
  std::string problem = release(false);
  if (problem.empty() && unread > 0)
    problem = "the print command ended before it took the whole stream";
  if (!problem.empty()) raiseError(kErrDeviceUnavailable, name_, problem);
  if (err) raiseErrno(err, name_, IoTarget::Device);
}

// Starts the command, in a process group of its own, with a pipe to its
// standard input. The reading end is kept open here as well: what is left
// in the pipe when the command has ended is what it did not read.
void CommandPortStream::start() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) fail(errno);
  readEnd_ = UniqueFd(fds[0]);
  fd_ = UniqueFd(fds[1]);
  int fl = ::fcntl(fds[1], F_GETFL);
  if (fl >= 0) ::fcntl(fds[1], F_SETFL, fl | O_NONBLOCK);
  childErrors_ = scratchFile();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  // Its output would land on the screen the program draws.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (childErrors_)
    posix_spawn_file_actions_adddup2(&actions, childErrors_.get(), 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The command gets the usual signal handling: a pipeline in it must end
  // on a closed pipe as it would from a shell.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(
      &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::string shell = "sh", dashC = "-c", text = command_;
  char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
  pid_t pid = -1;
  EndingSignalsHeldBack heldBack;  // until the command's group is noted
  int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    release(false);
    raiseError(kErrDeviceUnavailable, name_,
               "the print command cannot be started: " +
                   meaningOfErrno(rc, IoTarget::Device).cause);
  }
  child_ = pid;
  noteChildGroup(pid);
}

// While the command takes nothing: the hook, and whether it has ended (it
// cannot take the rest then).
int CommandPortStream::whileWaiting() {
  if (waitHook_ && !waitHook_()) return kGivenUp;
  return commandEnded() ? EPIPE : 0;
}

bool CommandPortStream::commandEnded() {
  if (ended_) return true;
  if (child_ < 0) return false;
  pid_t got = ::waitpid(child_, &status_, WNOHANG);
  if (got == child_) ended_ = true;
  return ended_;
}

// After the end of the stream: the command must end within the timeout;
// meanwhile the hook keeps being called.
bool CommandPortStream::awaitCommandEnd() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point since = Clock::now();
  while (!commandEnded()) {
    if (Clock::now() - since >= timeout_) {
      release(true);
      raiseError(kErrDeviceTimeout, name_, "the print command does not end");
    }
    sleepWaitSlice();
    if (!callWaitHook(waitHook_, since)) {
      givenUp_ = true;
      release(true);
      return false;
    }
  }
  return true;
}

void CommandPortStream::fail(int err) {
  buffer_.clear();
  if (err == ETIMEDOUT) {
    release(true);
    raiseError(kErrDeviceTimeout, name_, "the print command took no byte for the whole time-out");
  }
  std::string problem = release(!ended_);
  raiseError(kErrDeviceUnavailable, name_,
             problem.empty() ? "the print command stopped reading the stream" : problem);
}

// Ends the stream: closes the descriptors, ends (abandon) or has waited for
// the command, and gives the signal handling back. Returns what went wrong
// with the command, empty when it ended well (or there is none).
std::string CommandPortStream::release(bool abandon) {
  open_ = false;
  // An abandoned command is ended while its input is still open: the end
  // of its input first would pass for the end of a whole job (a spooler
  // that ignores SIGTERM would print the part it got).
  if (!abandon) fd_.reset();
  std::string problem = finishChild(abandon);
  fd_.reset();
  readEnd_.reset();
  childErrors_.reset();
  sigpipe_.restore();
  return problem;
}

std::string CommandPortStream::finishChild(bool abandon) {
  if (child_ < 0) return {};
  if (!ended_) {
    if (abandon) {
      status_ = endProcessGroup(child_, killGrace());
    } else {
      while (::waitpid(child_, &status_, 0) < 0 && errno == EINTR) {
      }
    }
    ended_ = true;
  } else if (abandon) {
    // The command itself has ended; what it left of its group goes.
    ::kill(-child_, SIGTERM);
    ::kill(-child_, SIGKILL);
  }
  child_ = -1;
  noteChildGroup(0);
  if (abandon) return {};
  // Read once the command has ended and said all it says.
  std::string said = firstLineOf(childErrors_.get());
  int st = status_;
  std::string problem;
  if (WIFSIGNALED(st))
    problem = "the print command was ended by signal " + std::to_string(WTERMSIG(st));
  else if (WIFEXITED(st) && WEXITSTATUS(st) == 127)
    problem = "the print command cannot be started (exit status 127)";
  else if (WIFEXITED(st) && WEXITSTATUS(st) != 0)
    problem = "the print command failed (exit status " + std::to_string(WEXITSTATUS(st)) + ")";
  if (!problem.empty() && !said.empty()) problem += ": " + said;
  return problem;
}

}  // namespace willasm::platform
