// A printer port attached to a regular file: the stream is written to the
// file (created or emptied by the opening) with no time limit, goes to its
// disk as it is written, and is synced by the close that reports it.
// Failures are those of any other file (61 disk full, 70 permission
// denied, ...).
#pragma once

#include <string>

#include "platform/printing/port_stream.h"

namespace willasm::platform {

class FilePortStream : public PortStream {
 public:
  // fd: the file, opened for writing; name: the port, for failure messages.
  FilePortStream(UniqueFd fd, std::string name);
  ~FilePortStream() override;

  void flush() override;
  void close() override;

 private:
  [[noreturn]] void fail(int err) override;
  WriteBack writeBack_;
};

}  // namespace willasm::platform
