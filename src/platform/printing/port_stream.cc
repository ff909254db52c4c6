#include "platform/printing/port_stream.h"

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
  int err = writeAll(fd_.get(), buffer_, policy_);
  buffer_.clear();
  if (err == kGivenUp) {
    givenUp_ = true;
    giveUp();
  } else if (err != 0) {
    fail(err);
  }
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
