#include "platform/printer.h"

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
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/error.h"
#include "platform/pdf_port.h"

extern char** environ;

namespace willasm::platform {
namespace {

enum class Kind { File, Device, Command };

constexpr int kDeviceFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

Kind kindOf(const std::string& target) {
  if (!target.empty() && target[0] == '|') return Kind::Command;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0)
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) ? Kind::File : Kind::Device;
  return target.compare(0, 5, "/dev/") == 0 ? Kind::Device : Kind::File;
}

std::string portName(int port) { return "LPT" + std::to_string(port + 1); }

// The number of a failed device or command operation.
int deviceErrorNumber(int err) {
  switch (err) {
    case ENOSPC: return kErrOutOfPaper;
    case ETIMEDOUT: return kErrDeviceTimeout;
    case EACCES:
    case EPERM:
    case EROFS: return kErrPermission;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EBUSY:
    case EPIPE: return kErrDeviceUnavailable;
    default: return kErrDeviceFault;
  }
}

std::string deviceCause(int err) {
  switch (err) {
    case ENOSPC: return "out of paper";
    case EPIPE: return "the reading side closed before it took the whole stream";
    case ENOENT: return "no such printer port";
    default: return std::strerror(err);
  }
}

// Sleeps for a few milliseconds; used between tries of a device that is busy.
void pause(std::chrono::milliseconds ms) {
  timespec ts{static_cast<time_t>(ms.count() / 1000), static_cast<long>(ms.count() % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// The first line of what a command wrote to its error output.
std::string firstLineOf(std::FILE* f) {
  if (!f) return {};
  std::rewind(f);
  char buf[256];
  std::size_t got = std::fread(buf, 1, sizeof buf - 1, f);
  std::string text(buf, got);
  text.erase(std::min(text.find('\n'), text.size()));
  return text;
}

// The stream to one port. Writes are buffered; every failure of a write, of
// the close or of the command's end is raised, and ends the stream, so that
// a later close does nothing more. A command is started with the first
// bytes: a run that prints nothing sends no job.
class PortStream : public WritableFile {
 public:
  PortStream(Kind kind, int fd, std::string name, std::chrono::milliseconds timeout,
             std::string command = {})
      : kind_(kind), fd_(fd), name_(std::move(name)), timeout_(timeout),
        command_(std::move(command)) {
    if (kind_ != Kind::File) {
      // A reader that goes away must show as a failed write (EPIPE), not as
      // a signal that ends the program. The program's own handling comes
      // back with the close, before TALO is started.
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigpipeSaved_ = ::sigaction(SIGPIPE, &ignore, &sigpipe_) == 0;
    }
  }

  ~PortStream() override {
    if (!open_) return;
    // Not closed by its owner: closed quietly; close() reports failures.
    try { flush(); } catch (...) {}
    release();
  }

  void append(std::string_view data) override {
    if (!open_) raiseError(kErrDeviceFault, name_, "write after close");
    buffer_.append(data);
    if (buffer_.size() >= kBufferSize) flush();
  }

  void flush() override {
    if (!open_ || buffer_.empty()) return;
    if (kind_ == Kind::Command && child_ < 0) start();
    std::string pending;
    pending.swap(buffer_);
    writeAll(pending);
  }

  void close() override {
    if (!open_) return;
    flush();
    if (kind_ == Kind::File && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
      fail(errno);
    int fd = fd_;
    fd_ = -1;
    int err = fd >= 0 && ::close(fd) != 0 && errno != EINTR ? errno : 0;
    std::string problem = release();
    if (!problem.empty()) raiseError(kErrDeviceUnavailable, name_, problem);
    if (err) raiseFor(err);
  }

 private:
  static constexpr std::size_t kBufferSize = 65536;

  // Starts the command with a pipe to its standard input.
  void start() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fail(errno);
    childErrors_ = std::tmpfile();
    if (childErrors_) ::fcntl(fileno(childErrors_), F_SETFD, FD_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // Its output would land on the screen the program draws.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (childErrors_)
      posix_spawn_file_actions_adddup2(&actions, fileno(childErrors_), 2);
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
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string shell = "sh", dashC = "-c", text = command_;
    char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    fd_ = fds[1];
    if (rc != 0) {
      release();
      raiseError(kErrDeviceUnavailable, name_,
                 std::string("the print command cannot be started: ") + std::strerror(rc));
    }
    child_ = pid;
  }

  void writeAll(std::string_view data) {
    auto lastProgress = std::chrono::steady_clock::now();
    while (!data.empty()) {
      ssize_t put = ::write(fd_, data.data(), data.size());
      if (put > 0) {
        data.remove_prefix(static_cast<std::size_t>(put));
        lastProgress = std::chrono::steady_clock::now();
        continue;
      }
      if (put < 0 && errno == EINTR) continue;
      if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) fail(errno);
      if (kind_ == Kind::File) fail(ENOSPC);  // a file that takes nothing is full
      // A device opened without blocking that takes nothing yet: try again
      // until it has taken nothing for the whole timeout.
      auto waited = std::chrono::steady_clock::now() - lastProgress;
      if (waited >= timeout_) {
        release();
        raiseError(kErrDeviceTimeout, name_, "the printer does not answer");
      }
      pause(std::min<std::chrono::milliseconds>(
          std::chrono::milliseconds(20),
          std::chrono::duration_cast<std::chrono::milliseconds>(timeout_ - waited) +
              std::chrono::milliseconds(1)));
    }
  }

  // Ends the stream after a failure with errno err and raises it.
  [[noreturn]] void fail(int err) {
    buffer_.clear();
    std::string problem = release();
    if (kind_ == Kind::Command) {
      raiseError(kErrDeviceUnavailable, name_,
                 problem.empty() ? "the print command stopped reading the stream" : problem);
    }
    raiseFor(err);
  }

  [[noreturn]] void raiseFor(int err) {
    if (kind_ == Kind::File) raiseError(errorNumberFromErrno(err), name_, std::strerror(err));
    raiseError(deviceErrorNumber(err), name_, deviceCause(err));
  }

  // Ends the stream: closes the descriptor, waits for the command and gives
  // the signal handling back. Returns what went wrong with the command,
  // empty when it ended well (or there is none).
  std::string release() {
    open_ = false;
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    std::string problem = finishChild();
    if (sigpipeSaved_) ::sigaction(SIGPIPE, &sigpipe_, nullptr);
    sigpipeSaved_ = false;
    return problem;
  }

  std::string finishChild() {
    int st = 0;
    pid_t got = -1;
    bool started = child_ >= 0;
    if (started) {
      do {
        got = ::waitpid(child_, &st, 0);
      } while (got < 0 && errno == EINTR);
      child_ = -1;
    }
    // Read once the command has ended and said all it says.
    std::string said = firstLineOf(childErrors_);
    if (childErrors_) std::fclose(childErrors_);
    childErrors_ = nullptr;
    if (!started) return {};
    std::string problem;
    if (got < 0)
      problem = "the print command was lost";
    else if (WIFSIGNALED(st))
      problem = "the print command was ended by signal " + std::to_string(WTERMSIG(st));
    else if (WIFEXITED(st) && WEXITSTATUS(st) == 127)
      problem = "the print command cannot be started (exit status 127)";
    else if (WIFEXITED(st) && WEXITSTATUS(st) != 0)
      problem = "the print command failed (exit status " + std::to_string(WEXITSTATUS(st)) + ")";
    if (!problem.empty() && !said.empty()) problem += ": " + said;
    return problem;
  }

  Kind kind_;
  int fd_;
  std::string name_;
  std::chrono::milliseconds timeout_;
  std::string command_;
  bool open_ = true;
  pid_t child_ = -1;
  std::FILE* childErrors_ = nullptr;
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

DevicePrinterPorts::DevicePrinterPorts() : deviceTimeout_(kDeviceTimeout) {
  for (int port = 0; port < 3; ++port) {
    const char* set = std::getenv(("WILLASM_" + portName(port)).c_str());
    targets_[static_cast<std::size_t>(port)] =
        set && *set ? std::string(set) : "/dev/lp" + std::to_string(port);
  }
}

DevicePrinterPorts::~DevicePrinterPorts() {
  for (int port = 0; port < 3; ++port) dropReady(port);
}

void DevicePrinterPorts::dropReady(int port) {
  int& fd = ready_[static_cast<std::size_t>(port)];
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int16 DevicePrinterPorts::status(int port) {
  if (port < 0 || port > 2) return printer_status::kNoSuchPort;
  dropReady(port);
  const std::string& path = target(port);
  if (kindOf(path) != Kind::Device) return 0;
  // Opened as for writing, without blocking, so that a printer that is off
  // line or out of paper can still be asked.
  int fd;
  do {
    fd = ::open(path.c_str(), kDeviceFlags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    switch (errno) {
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
  if (::ioctl(fd, LPGETSTATUS, &reg) == 0) {
    result = printerStatusFromRegister(reg);
  } else if (errno == ENODEV || errno == ENXIO) {
    result = printer_status::kNoSuchPort;
  } else if (errno == EIO) {
    result = printer_status::kError;
  }
  // Otherwise the device has no status register; its writes tell.
  using namespace printer_status;
  if (result & (kBusy | kPaperOut | kError | kNoSuchPort)) {
    ::close(fd);
  } else {
    // Kept for the printing: closing it would end the input of a program
    // that reads a named pipe, and a line printer opens for one at a time.
    ready_[static_cast<std::size_t>(port)] = fd;
  }
  return result;
}

std::unique_ptr<WritableFile> DevicePrinterPorts::open(int port) {
  if (port < 0 || port > 2) raiseError(kErrDeviceUnavailable, portName(port), "no such printer port");
  const std::string& path = target(port);
  Kind kind = kindOf(path);
  std::string name = portName(port) + " (" + path + ")";
  if (isPdfTarget(path)) return openPdf(name, path.substr(std::strlen(kPdfTargetPrefix)));
  if (kind == Kind::Command) return openCommand(name, path.substr(1));
  int& ready = ready_[static_cast<std::size_t>(port)];
  if (kind == Kind::Device && ready >= 0) {
    int fd = ready;
    ready = -1;
    return std::make_unique<PortStream>(kind, fd, name, deviceTimeout_);
  }
  dropReady(port);
  // A device is written without blocking: writeAll waits, with a limit.
  int flags = kind == Kind::File ? O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC
                                 : kDeviceFlags;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int err = errno;
    if (kind == Kind::File) raiseError(errorNumberFromErrno(err), name, std::strerror(err));
    raiseError(deviceErrorNumber(err), name, deviceCause(err));
  }
  return std::make_unique<PortStream>(kind, fd, name, deviceTimeout_);
}

std::unique_ptr<WritableFile> DevicePrinterPorts::openCommand(const std::string& name,
                                                              const std::string& command) {
  return std::make_unique<PortStream>(Kind::Command, -1, name, deviceTimeout_, command);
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

namespace {

class AppendToString : public WritableFile {
 public:
  explicit AppendToString(std::string& target) : target_(target) {}
  void append(std::string_view data) override { target_.append(data); }
  void flush() override {}
  void close() override {}

 private:
  std::string& target_;
};

}  // namespace

int16 MemoryPrinterPorts::status(int port) {
  ++reads_[port];
  if (queued_[port].empty()) return statuses_[port];
  int16 s = queued_[port].front();
  queued_[port].pop_front();
  return s;
}

std::unique_ptr<WritableFile> MemoryPrinterPorts::open(int port) {
  ++opens_[port];
  written_[port].clear();
  return std::make_unique<AppendToString>(written_[port]);
}

}  // namespace willasm::platform
