// A printer port attached to "|command": /bin/sh -c command, started with
// the first bytes written (nothing written, no job), in a process group of
// its own, with the stream on its standard input, its output discarded and
// its error output kept for the failure message. Nothing but the stream
// reaches it.
//
// Failures: a command that takes no byte for the whole timeout, or does not
// end within it after its stream, 24; a command that cannot start, stops
// reading, ends before it has read the whole stream or ends with a non-zero
// status 68. A stream abandoned (destroyed unclosed: an error, the answer R)
// or a fatal signal ends the group: SIGTERM, then SIGKILL after the grace
// time (signal_cleanup.h), so that a spooler never takes a cut-off stream
// for a whole job.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/printing/port_stream.h"

namespace willasm::platform {

class CommandPortStream : public PortStream {
 public:
  // name: the port, for failure messages; waitHook: called while the
  // command takes nothing or is awaited (write_all.h).
  CommandPortStream(std::string command, std::string name, std::chrono::milliseconds timeout,
                    WaitHook waitHook);
  ~CommandPortStream() override;

  void close() override;

 private:
  void beforeWrite() override;
  [[noreturn]] void fail(int err) override;
  void giveUp() override { release(true); }

  void start();
  int whileWaiting();
  bool commandEnded();
  // False when the wait hook gave up meanwhile (the stream is ended then).
  bool awaitCommandEnd();
  std::string release(bool abandon);
  std::string finishChild(bool abandon);

  std::string command_;
  std::chrono::milliseconds timeout_;
  WaitHook waitHook_;
  pid_t child_ = -1;
  bool ended_ = false;
  int status_ = 0;
  UniqueFd readEnd_, childErrors_;
  SigpipeIgnored sigpipe_;
};

}  // namespace willasm::platform
