/*
 * Gathers bytes in a buffer and opens the temporary file only when a flush or a large block first
 * has bytes to write. Until then fd_ is empty and buffer_ holds everything, which is how copyTo
 * can do without a file. Afterwards copyTo flushes first, then reads the file back from its start.
 */
#include "platform/files/spool_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files/errno_to_error_number.h"
#include "platform/files/write_all.h"

namespace willasm::platform {

SpoolFile::SpoolFile(std::string subject) : subject_(std::move(subject)) {}

void SpoolFile::open() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  OpenOutcome o = tryOpen(dir, O_TMPFILE | O_RDWR, FileKind::Any, 0600);
  if (o.err == EOPNOTSUPP || o.err == EISDIR) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = dir + "/willasm-spool-XXXXXX";
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) raiseErrno(errno, subject_);
    ::unlink(name.c_str());
    o.fd = UniqueFd(fd);
    o.err = 0;
  }
  if (o.err != 0) raiseErrno(o.err, subject_);
  fd_ = std::move(o.fd);
}

void SpoolFile::append(std::string_view data) {
  // Flushed first so that a large block written directly cannot overtake older bytes. With 60000
  // held, 6000 more would pass 65536, so the 60000 go out first.
  if (buffer_.size() + data.size() > kBufferSize) flush();
  if (data.size() >= kBufferSize) {
    if (!fd_) open();
    if (int err = writeAll(fd_.get(), data); err != 0) raiseErrno(err, subject_);
    return;
  }
  buffer_.append(data);
}

void SpoolFile::flush() {
  if (buffer_.empty()) return;
  if (!fd_) open();
  int err = writeAll(fd_.get(), buffer_);
  buffer_.clear();
  if (err != 0) raiseErrno(err, subject_);
}

void SpoolFile::copyTo(WritableFile& out) {
  if (!fd_) {
    out.append(buffer_);
    return;
  }
  flush();
  std::string piece(kBufferSize, '\0');
  for (off_t at = 0;;) {
    // pread leaves the descriptor's own offset at the end, where later appends must continue.
    ssize_t n = ::pread(fd_.get(), piece.data(), piece.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raiseErrno(errno, subject_);
    if (n == 0) return;
    out.append(std::string_view(piece.data(), static_cast<std::size_t>(n)));
    at += n;
  }
}

}  // namespace willasm::platform
