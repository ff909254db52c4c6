/*
 * Each open here ends in tryOpenAt, which opens, looks at the descriptor with fstat and hands back
 * an OpenOutcome instead of raising. openOrRaise turns a nonzero err into a RunError through
 * raiseOpenFailure. Since the kind is judged on the open descriptor, a later change of the path
 * cannot alter the answer.
 */
#include "platform/files/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"

namespace willasm::platform {

namespace {
// Stands for "there, but not a regular file" between tryOpen and
// raiseOpenFailure; no open of a path reports it by itself.
constexpr int kNotRegular = -1;
}  // namespace

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int UniqueFd::close() {
  int fd = release();
  // release has already set fd_ to -1, so the destructor does not close the number a second time,
  // even after a failure.
  return fd >= 0 && ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

OpenOutcome tryOpen(const std::string& path, int flags, FileKind kind, mode_t mode) {
  return tryOpenAt(AT_FDCWD, path, flags, kind, mode);
}

OpenOutcome tryOpenAt(int dirFd, const std::string& name, int flags, FileKind kind, mode_t mode) {
  OpenOutcome o;
  int fd;
  do {
    fd = ::openat(dirFd, name.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    o.err = errno;
    return o;
  }
  o.fd = UniqueFd(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    o.err = errno;
    // err is saved before this, since the close may change errno.
    o.fd.reset();
    return o;
  }
  o.regular = S_ISREG(st.st_mode);
  o.size = st.st_size;
  if (kind == FileKind::RegularOnly && !o.regular) {
    o.err = S_ISDIR(st.st_mode) ? EISDIR : kNotRegular;
    o.fd.reset();
    return o;
  }
  if (o.regular && (flags & O_ACCMODE) != O_RDONLY) {
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  return o;
}

void raiseOpenFailure(const OpenOutcome& o, const std::string& subject, IoTarget target) {
  // Tested before raiseErrno, since -1 is not an errno.
  if (o.err == kNotRegular) raiseError(kErrFileNotFound, subject, "not a regular file");
  raiseErrno(o.err, subject, target);
}

UniqueFd openOrRaise(const std::string& path, int flags, FileKind kind, const std::string& subject,
                     IoTarget target, mode_t mode) {
  OpenOutcome o = tryOpen(path, flags, kind, mode);
  if (o.err != 0) raiseOpenFailure(o, subject, target);
  return std::move(o.fd);
}

}  // namespace willasm::platform
