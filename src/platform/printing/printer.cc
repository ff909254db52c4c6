#include "platform/printing/printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/error.h"
#include "platform/files/errno_to_error_number.h"
#include "platform/files/open_file.h"
#include "platform/printing/pdf_port.h"
#include "platform/process/signal_cleanup.h"
#include "platform/files/write_all.h"

extern char** environ;

namespace willasm::platform {
namespace {

enum class Kind { File, Device, Command };

Kind kindOf(const std::string& target) {
  if (!target.empty() && target[0] == '|') return Kind::Command;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0)
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) ? Kind::File : Kind::Device;
  return target.compare(0, 5, "/dev/") == 0 ? Kind::Device : Kind::File;
}

std::string portName(int port) { return "LPT" + std::to_string(port + 1); }

IoTarget ioTargetOf(Kind kind) { return kind == Kind::File ? IoTarget::File : IoTarget::Device; }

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

// The stream to one port. Writes are buffered; every failure of a write, of
// the close or of the command's end is raised, and ends the stream, so that
// a later close does nothing more. A command is started with the first
// bytes: a run that prints nothing sends no job. Destroyed unclosed, the
// stream is abandoned and a running command ended.
class PortStream : public WritableFile {
 public:
  PortStream(Kind kind, UniqueFd fd, std::string name, std::chrono::milliseconds timeout,
             std::function<void()> waitHook, std::string command = {})
      : kind_(kind), fd_(std::move(fd)), name_(std::move(name)), timeout_(timeout),
        waitHook_(std::move(waitHook)), command_(std::move(command)) {
    if (kind_ != Kind::File) {
      // A reader that goes away must show as a failed write (EPIPE), not as
      // a signal that ends the program. The program ignores SIGPIPE from its
      // start anyway (setUpProcess; TALO gets the inherited handling back
      // from restoreInheritedSignals); the stream ignores it as well while
      // it is open, for a user of the ports without that set-up, and gives
      // the former handling back with its close.
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigpipeSaved_ = ::sigaction(SIGPIPE, &ignore, &sigpipe_) == 0;
    }
    policy_.noProgressLimit = kind_ == Kind::File ? std::chrono::milliseconds(-1) : timeout_;
    policy_.whileWaiting = [this] { return whileWaiting(); };
  }

  ~PortStream() override {
    if (open_) release(true);
  }

  void append(std::string_view data) override {
    if (!open_) raiseError(kErrDeviceFault, name_, "write after close");
    buffer_.append(data);
    if (buffer_.size() >= kBufferSize) flush();
  }

  void flush() override {
    if (!open_ || buffer_.empty()) return;
    if (kind_ == Kind::Command && child_ < 0) start();
    // The buffer is emptied however the write ends (a failure, or the
    // answer R while it waited, ends the stream), and keeps its room.
    struct Emptied {
      std::string& buffer;
      ~Emptied() { buffer.clear(); }
    } emptied{buffer_};
    int err = writeAll(fd_.get(), buffer_, policy_);
    if (err != 0) fail(err);
  }

  void close() override {
    if (!open_) return;
    flush();
    if (kind_ == Kind::File) {
      if (int err = syncToDisk(fd_.get()); err != 0) fail(err);
    }
    int fd = fd_.release();
    int err = fd >= 0 && ::close(fd) != 0 && errno != EINTR ? errno : 0;
    if (kind_ == Kind::Command && child_ >= 0) awaitCommandEnd();
    // What is left in the pipe once the command has ended it never read.
    int unread = 0;
    if (readEnd_ && ::ioctl(readEnd_.get(), FIONREAD, &unread) != 0) unread = 0;
    std::string problem = release(false);
    if (problem.empty() && unread > 0)
      problem = "the print command ended before it took the whole stream";
    if (!problem.empty()) raiseError(kErrDeviceUnavailable, name_, problem);
    if (err) raiseErrno(err, name_, ioTargetOf(kind_));
  }

 private:
  static constexpr std::size_t kBufferSize = 65536;

  // Starts the command, in a process group of its own, with a pipe to its
  // standard input. The reading end is kept open here as well: what is
  // left in the pipe when the command has ended is what it did not read.
  void start() {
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

  // While the device or command takes nothing: the hook, and for a
  // command whether it has ended (it cannot take the rest then).
  int whileWaiting() {
    if (waitHook_) waitHook_();
    if (kind_ == Kind::Command && commandEnded()) return EPIPE;
    return 0;
  }

  bool commandEnded() {
    if (ended_) return true;
    if (child_ < 0) return false;
    pid_t got = ::waitpid(child_, &status_, WNOHANG);
    if (got == child_) ended_ = true;
    return ended_;
  }

  // After the end of the stream: the command must end within the
  // timeout; meanwhile the hook keeps being called.
  void awaitCommandEnd() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point since = Clock::now();
    while (!commandEnded()) {
      if (Clock::now() - since >= timeout_) {
        release(true);
        raiseError(kErrDeviceTimeout, name_, "the print command does not end");
      }
      struct timespec ts {0, static_cast<long>(kWaitSlice.count()) * 1000000L};
      ::nanosleep(&ts, nullptr);
      // Time in the hook (a prompt) does not count.
      Clock::time_point before = Clock::now();
      if (waitHook_) waitHook_();
      since += Clock::now() - before;
    }
  }

  // Ends the stream after a failure with errno err and raises it.
  [[noreturn]] void fail(int err) {
    buffer_.clear();
    if (kind_ == Kind::Command && err == ETIMEDOUT) {
      release(true);
      raiseError(kErrDeviceTimeout, name_, "the print command took no byte for the whole time-out");
    }
    if (kind_ == Kind::Command) {
      std::string problem = release(!ended_);
      raiseError(kErrDeviceUnavailable, name_,
                 problem.empty() ? "the print command stopped reading the stream" : problem);
    }
    release(false);
    raiseErrno(err, name_, ioTargetOf(kind_));
  }

  // Ends the stream: closes the descriptors, ends (abandon) or has waited
  // for the command, and gives the signal handling back. Returns what went
  // wrong with the command, empty when it ended well (or there is none).
  std::string release(bool abandon) {
    open_ = false;
    fd_.reset();
    std::string problem = finishChild(abandon);
    readEnd_.reset();
    childErrors_.reset();
    if (sigpipeSaved_) ::sigaction(SIGPIPE, &sigpipe_, nullptr);
    sigpipeSaved_ = false;
    return problem;
  }

  std::string finishChild(bool abandon) {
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

  Kind kind_;
  UniqueFd fd_;
  std::string name_;
  std::chrono::milliseconds timeout_;
  std::function<void()> waitHook_;
  std::string command_;
  WritePolicy policy_;
  bool open_ = true;
  pid_t child_ = -1;
  bool ended_ = false;
  int status_ = 0;
  UniqueFd readEnd_, childErrors_;
  struct sigaction sigpipe_ {};
  bool sigpipeSaved_ = false;
  std::string buffer_;
};

}  // namespace

int16 printerStatusFromRegister(int reg) {
  return static_cast<int16>((reg & 0xF8) ^ 0xC8);
}

DevicePrinterPorts::DevicePrinterPorts(std::array<std::string, 3> targets,
                                       std::chrono::milliseconds deviceTimeout)
    : targets_(std::move(targets)), deviceTimeout_(deviceTimeout) {}

DevicePrinterPorts::DevicePrinterPorts() : deviceTimeout_(deviceNoProgressLimit()) {
  for (int port = 0; port < 3; ++port) {
    const char* set = std::getenv(("WILLASM_" + portName(port)).c_str());
    targets_[static_cast<std::size_t>(port)] =
        set && *set ? std::string(set) : "/dev/lp" + std::to_string(port);
  }
}

int16 DevicePrinterPorts::status(int port) {
  if (port < 0 || port > 2) return printer_status::kNoSuchPort;
  UniqueFd& ready = ready_[static_cast<std::size_t>(port)];
  ready.reset();
  const std::string& path = target(port);
  if (kindOf(path) != Kind::Device) return 0;
  // Opened as for writing, without blocking, so that a printer that is off
  // line or out of paper can still be asked.
  OpenOutcome o = tryOpen(path, O_WRONLY, FileKind::Any);
  if (o.err != 0) {
    switch (o.err) {
      case ENOENT:
      case ENODEV:
      case ENXIO: return printer_status::kNoSuchPort;
      case EBUSY: return printer_status::kBusy;
      case ENOSPC: return printer_status::kPaperOut;
      case EIO: return printer_status::kError;
      // Anything else (no permission, ...) is for the opening to report.
      default: return 0;
    }
  }
  int reg = 0;
  int16 result = 0;
  if (::ioctl(o.fd.get(), LPGETSTATUS, &reg) == 0) {
    result = printerStatusFromRegister(reg);
  } else if (errno == ENODEV || errno == ENXIO) {
    result = printer_status::kNoSuchPort;
  } else if (errno == EIO) {
    result = printer_status::kError;
  }
  // Otherwise the device has no status register; its writes tell.
  // A ready one is kept for the printing: closing it would end the input of
  // a program that reads a named pipe, and a line printer opens for one at a
  // time.
  using namespace printer_status;
  if (!(result & (kBusy | kPaperOut | kError | kNoSuchPort))) ready = std::move(o.fd);
  return result;
}

std::unique_ptr<WritableFile> DevicePrinterPorts::open(int port) {
  if (port < 0 || port > 2)
    raiseError(kErrDeviceUnavailable, portName(port), "no such printer port");
  const std::string& path = target(port);
  Kind kind = kindOf(path);
  std::string name = portName(port) + " (" + path + ")";
  if (isPdfTarget(path)) return openPdf(name, path.substr(std::strlen(kPdfTargetPrefix)));
  if (kind == Kind::Command) return openCommand(name, path.substr(1));
  UniqueFd& ready = ready_[static_cast<std::size_t>(port)];
  if (kind == Kind::Device && ready)
    return std::make_unique<PortStream>(kind, std::move(ready), name, deviceTimeout_, waitHook_);
  ready.reset();
  // A device is written without blocking: writeAll waits, with a limit.
  int flags = kind == Kind::File ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY;
  UniqueFd fd = openOrRaise(path, flags, FileKind::Any, name, ioTargetOf(kind));
  return std::make_unique<PortStream>(kind, std::move(fd), name, deviceTimeout_, waitHook_);
}

std::unique_ptr<WritableFile> DevicePrinterPorts::openCommand(const std::string& name,
                                                              const std::string& command) {
  return std::make_unique<PortStream>(Kind::Command, UniqueFd(), name, deviceTimeout_, waitHook_,
                                      command);
}

// The finished PDF goes to a print command as any stream would, or to a
// file through the file layer.
std::unique_ptr<WritableFile> DevicePrinterPorts::openPdf(const std::string& name,
                                                          const std::string& inner) {
  return openPdfPort(name, paperFromEnvironment(), [this, name, inner] {
    if (!inner.empty() && inner[0] == '|') return openCommand(name, inner.substr(1));
    std::size_t slash = inner.rfind('/');
    if (slash == std::string::npos) return FileSystem(".").openWrite(inner);
    return FileSystem(slash == 0 ? "/" : inner.substr(0, slash)).openWrite(inner.substr(slash + 1));
  });
}

}  // namespace willasm::platform
