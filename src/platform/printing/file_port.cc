/*
 * Writes buffered bytes to a regular file; close flushes, syncs, then closes the descriptor,
 * raising the first step that fails.
 */
#include "platform/printing/file_port.h"

#include "platform/error.h"
#include "platform/files/errno_to_error_number.h"

namespace willasm::platform {

FilePortStream::FilePortStream(UniqueFd fd, std::string name)
    : PortStream(std::move(fd), std::move(name), WritePolicy{}) {}

// Bytes still buffered are dropped, not written.
FilePortStream::~FilePortStream() {
  open_ = false;
  fd_.reset();
}

void FilePortStream::flush() {
  // Taken first, since the base flush empties the buffer.
  const std::size_t bytes = buffer_.size();
  PortStream::flush();
  if (open_) writeBack_.wrote(fd_.get(), bytes);
}

void FilePortStream::close() {
  if (!open_) return;
  flush();
  if (int err = syncToDisk(fd_.get()); err != 0) fail(err);
  // Cleared before the descriptor closes, so that a close that fails is not repeated by a later
  // call.
  open_ = false;
  if (int err = fd_.close(); err != 0) raiseErrno(err, name_, IoTarget::File);
}

void FilePortStream::fail(int err) {
  buffer_.clear();
  open_ = false;
  fd_.reset();
  raiseErrno(err, name_, IoTarget::File);
}

}  // namespace willasm::platform
