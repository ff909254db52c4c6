// The one loop that writes a whole buffer to a descriptor, with the
// failure policy every writer of the program shares: an interrupted write
// is tried again, a write that takes nothing is a full disk, and a
// descriptor opened without blocking (a device, a pipe) is waited on until
// it has taken nothing for the whole no-progress limit. Beside it, the sync
// of a written file that its writers share.
//
// Async-signal-safe as long as the policy has no whileWaiting, so the
// terminal guard uses it from its signal handlers too.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

namespace willasm::platform {

struct WritePolicy {
  // How long the descriptor may take nothing before the write gives up
  // with ETIMEDOUT; negative: no limit.
  std::chrono::milliseconds noProgressLimit{-1};
  // Called about every 20 ms while the descriptor takes nothing (the
  // interrupt key, a command that ended). A non-zero errno value it returns
  // ends the write with that value. The time spent inside it (a prompt on
  // the screen) does not count against the limit.
  std::function<int()> whileWaiting;
};

// Writes all of data to fd. Returns 0, or the errno value of the failure.
int writeAll(int fd, std::string_view data, const WritePolicy& policy = {});

// Syncs what was written to fd to its disk before the close that reports
// it. Returns 0, or the errno value of the failure; a descriptor that has no
// disk to sync to (EINVAL) or is on a read-only file system (EROFS) is not
// a failure.
int syncToDisk(int fd);

// The disk's writing of a file started as the file is written, so that the
// sync at its close has little left to wait for: every kWriteBackStep
// bytes, the writing of what came since is started. It only starts the
// writing; whether that fails or is not offered, the sync covers the whole
// file all the same.
class WriteBack {
 public:
  static constexpr std::size_t kWriteBackStep = std::size_t{4} << 20;
  // bytes more were written to fd.
  void wrote(int fd, std::size_t bytes);

 private:
  std::size_t written_ = 0, started_ = 0;
};

// The no-progress limit of devices, print commands and standard output.
constexpr std::chrono::milliseconds kDeviceNoProgressLimit{30000};

// kDeviceNoProgressLimit, or WILLASM_DEVICE_TIMEOUT_MS (tests set it small).
std::chrono::milliseconds deviceNoProgressLimit();

// The interval whileWaiting is called at, and writers poll at.
constexpr std::chrono::milliseconds kWaitSlice{20};

// What a printer stream calls about every kWaitSlice while it waits for its
// device, command or print job (the interrupt key stays alive). True: wait
// on. False: the stream is given up (the user chose to return to the main
// program): it ends as an abandoned stream does, and takes whatever comes
// after without a word and without sending it on.
using WaitHook = std::function<bool()>;

// Sleeps one kWaitSlice (a stream polling for its command or job).
void sleepWaitSlice();

// Calls hook (none: waits on) and moves since on by the time spent in it,
// so that a prompt on the screen does not count against a limit measured
// from since. Returns the hook's answer.
bool callWaitHook(const WaitHook& hook, std::chrono::steady_clock::time_point& since);

// The errno value that whileWaiting returns for a hook that gave up.
constexpr int kGivenUp = ECANCELED;

}  // namespace willasm::platform
