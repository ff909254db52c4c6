// The one way the program opens a path. Nothing is opened blocking (a named
// pipe without its other side, a device that waits for a carrier), an
// interrupted open is tried again, and where only a regular file will do
// anything else is refused right at the open.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/files/errno_to_error_number.h"

namespace willasm::platform {

// An open descriptor, closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();
  // Closes it now: 0, or the errno of a close that failed (an interrupted
  // close counts as done, since Linux has closed the descriptor then).
  int close();

 private:
  int fd_ = -1;
};

enum class FileKind {
  RegularOnly,  // a case file, a template, a file to be written: refused otherwise
  Any,          // whatever is there: a device or named pipe written as it is, a folder
};

struct OpenOutcome {
  UniqueFd fd;
  int err = 0;        // errno of a failed open, 0 when it opened
  bool regular = false;
  long long size = 0;  // of a regular file, when it was opened
};

// Opens path with flags (O_RDONLY, O_WRONLY | O_CREAT ..., always without
// blocking, closed on exec and never as controlling terminal). A regular
// file opened for writing is switched back to blocking I/O once open (one
// only read is left as it is: a regular file never makes a read wait);
// anything else stays non-blocking, for writeAll to wait on with its
// time-out. With
// RegularOnly, anything but a regular file is closed again and err is
// EISDIR for a directory, a value of its own otherwise that only
// raiseOpenFailure reads.
OpenOutcome tryOpen(const std::string& path, int flags, FileKind kind, mode_t mode = 0666);
// tryOpen of a name relative to the folder open at dirFd (AT_FDCWD: the
// current one).
OpenOutcome tryOpenAt(int dirFd, const std::string& name, int flags, FileKind kind,
                      mode_t mode = 0666);

// tryOpen, raising the failure for subject.
UniqueFd openOrRaise(const std::string& path, int flags, FileKind kind, const std::string& subject,
                     IoTarget target = IoTarget::File, mode_t mode = 0666);

// The failure of an open raised for subject: a path that is there but is
// not a regular file where one is needed is error 53, "not a regular file"
// (a directory: "is a directory").
[[noreturn]] void raiseOpenFailure(const OpenOutcome& o, const std::string& subject,
                                   IoTarget target = IoTarget::File);

}  // namespace willasm::platform
