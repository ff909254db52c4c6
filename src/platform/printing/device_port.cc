/*
 * Carries a printer stream to a device and ends it by close, failure or destruction, with release
 * closing the descriptor and restoring SIGPIPE in each case.
 */
#include "platform/printing/device_port.h"

#include "platform/error.h"
#include "platform/files/errno_to_error_number.h"

namespace willasm::platform {

DevicePortStream::DevicePortStream(UniqueFd fd, std::string name,
                                   std::chrono::milliseconds timeout,
                                   WaitHook waitHook)
    : PortStream(std::move(fd), std::move(name), WritePolicy{timeout, {}}),
      waitHook_(std::move(waitHook)) {
  // A missing hook means to go on waiting; a hook that answers false ends the wait with kGivenUp.
  policy_.whileWaiting = [this] { return waitHook_ && !waitHook_() ? kGivenUp : 0; };
}

DevicePortStream::~DevicePortStream() {
  if (open_) release();
}

void DevicePortStream::close() {
  if (!open_) return;
  flush();
  int err = fd_.close();
  release();
  if (err) raiseErrno(err, name_, IoTarget::Device);
}

void DevicePortStream::fail(int err) {
  buffer_.clear();
  release();
  raiseErrno(err, name_, IoTarget::Device);
}

void DevicePortStream::release() {
  open_ = false;
  fd_.reset();
  sigpipe_.restore();
}

}  // namespace willasm::platform
