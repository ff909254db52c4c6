// What the byte streams of the printer ports share: the buffer, written
// through writeAll with the stream's policy, and the SIGPIPE handling of a
// stream whose reader can go away. The streams themselves are the device
// (device_port.h), the file (file_port.h) and the command (command_port.h).
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/open_file.h"
#include "platform/files/write_all.h"
#include "platform/printing/printer_stream.h"

namespace willasm::platform {

// The bytes a port stream holds until it writes them: copied in with one
// check of the room, which a piece larger than what is left makes larger.
class PortBuffer {
 public:
  void append(std::string_view data) {
    if (data.size() > room_ - size_) grow(size_ + data.size());
    // An empty view may point at nothing at all.
    if (!data.empty()) std::memcpy(bytes_.get() + size_, data.data(), data.size());
    size_ += data.size();
  }
  std::string_view view() const { return std::string_view(bytes_.get(), size_); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Keeps the room.
  void clear() { size_ = 0; }

 private:
  void grow(std::size_t atLeast);

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0, room_ = 0;
};

// A buffered port stream. Writes are buffered; every failure of a write is
// raised through fail(), which ends the stream, so that a later close does
// nothing more. A stream whose wait hook gave up (write_all.h) is ended by
// giveUp() and takes the rest without a word.
class PortStream : public PrinterStream {
 public:
  void append(std::string_view data) override;
  void flush() override;

 protected:
  PortStream(UniqueFd fd, std::string name, WritePolicy policy);

  // Called by flush before a buffer is written (a command starts there).
  virtual void beforeWrite() {}
  // Ends the stream after a failure with errno err and raises it.
  [[noreturn]] virtual void fail(int err) = 0;
  // Ends the stream as an abandoned one (the wait hook gave up).
  virtual void giveUp() { fail(kGivenUp); }

  UniqueFd fd_;
  std::string name_;
  WritePolicy policy_;
  bool open_ = true;
  bool givenUp_ = false;
  PortBuffer buffer_;

 private:
  static constexpr std::size_t kBufferSize = 65536;
};

// A reader that goes away must show as a failed write (EPIPE), not as a
// signal that ends the program. The program ignores SIGPIPE from its start
// anyway (setUpProcess; TALO gets the inherited handling back from
// restoreInheritedSignals); a device or command stream ignores it as well
// while it is open, for a user of the ports without that set-up, and gives
// the former handling back with its close.
class SigpipeIgnored {
 public:
  SigpipeIgnored();
  ~SigpipeIgnored() { restore(); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;
  // Gives the former handling back (once).
  void restore();

 private:
  struct sigaction saved_ {};
  bool isSaved_ = false;
};

}  // namespace willasm::platform
