// A printer port attached to a device (a parallel printer, a named pipe,
// ...): the stream is written without blocking, waiting with the device
// timeout for a device that takes nothing (24), the wait hook called
// meanwhile. A failed write is 25, a device out of paper 27, a device that
// is gone 68 (errno_to_error_number.h). SIGPIPE is ignored while the stream
// is open, so that a reader that goes away is a failed write.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/printing/port_stream.h"

namespace willasm::platform {

class DevicePortStream : public PortStream {
 public:
  // fd: the device, opened for writing without blocking; name: the port,
  // for failure messages; waitHook: called while the device takes nothing
  // (write_all.h).
  DevicePortStream(UniqueFd fd, std::string name, std::chrono::milliseconds timeout,
                   WaitHook waitHook);
  ~DevicePortStream() override;

  void close() override;

 private:
  [[noreturn]] void fail(int err) override;
  void giveUp() override { release(); }
  void release();

  WaitHook waitHook_;
  SigpipeIgnored sigpipe_;
};

}  // namespace willasm::platform
