#include "platform/printing/port_stream.h"

#include <algorithm>

#include "platform/error.h"

namespace willasm::platform {

PortStream::PortStream(UniqueFd fd, std::string name, WritePolicy policy)
    : fd_(std::move(fd)), name_(std::move(name)), policy_(std::move(policy)) {}

void PortStream::append(std::string_view data) {
  if (givenUp_) return;
  if (!open_) raiseError(kErrDeviceFault, name_, "write after close");
  buffer_.append(data);
  if (buffer_.size() >= kBufferSize) flush();
}

void PortStream::flush() {
  if (!open_ || buffer_.empty()) return;
  beforeWrite();
  // The buffer is emptied however the write ends (a failure, or the hook
  // giving up while it waited, ends the stream), and keeps its room.
  int err = writeAll(fd_.get(), buffer_.view(), policy_);
  buffer_.clear();
  if (err == kGivenUp) {
    givenUp_ = true;
    giveUp();
  } else if (err != 0) {
    fail(err);
  }
}

void PortBuffer::grow(std::size_t atLeast) {
  std::size_t room = std::max(atLeast, 2 * room_);
  std::unique_ptr<char[]> bytes(new char[room]);
  if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  room_ = room;
}

SigpipeIgnored::SigpipeIgnored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  isSaved_ = ::sigaction(SIGPIPE, &ignore, &saved_) == 0;
}

void SigpipeIgnored::restore() {
  if (isSaved_) ::sigaction(SIGPIPE, &saved_, nullptr);
  isSaved_ = false;
}

}  // namespace willasm::platform
