/*
 * Writes buffers to descriptors that may refuse bytes for a while, and holds the waiting and
 * syncing helpers that go with it. writeAll tries the write first and polls only when the
 * descriptor is full, in short slices so that the policy's callback keeps running. Its limit is
 * measured from lastProgress.
 */
#include "platform/files/write_all.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace willasm::platform {

std::chrono::milliseconds deviceNoProgressLimit() {
  const char* set = std::getenv("WILLASM_DEVICE_TIMEOUT_MS");
  // Text that does not start with a number gives 0 and, like a negative value, selects the
  // default.
  long ms = set && *set ? std::strtol(set, nullptr, 10) : 0;
  return ms > 0 ? std::chrono::milliseconds(ms) : kDeviceNoProgressLimit;
}

namespace {

// Waits until fd can be written or the slice is over (EINTR is taken as
// over).
void waitWritable(int fd, std::chrono::milliseconds slice) {
  pollfd p{fd, POLLOUT, 0};
  ::poll(&p, 1, static_cast<int>(slice.count()));
}

}  // namespace

int syncToDisk(int fd) {
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

void WriteBack::wrote(int fd, std::size_t bytes) {
  written_ += bytes;
  // After reports of 3 MiB and 2 MiB, the second call starts the writing of bytes 0 to 5 MiB.
  if (written_ - started_ < kWriteBackStep) return;
  (void)::sync_file_range(fd, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                          SYNC_FILE_RANGE_WRITE);
  started_ = written_;
}

void sleepWaitSlice() {
  timespec ts{0, static_cast<long>(kWaitSlice.count()) * 1000000L};
  ::nanosleep(&ts, nullptr);
}

bool callWaitHook(const WaitHook& hook, std::chrono::steady_clock::time_point& since) {
  auto before = std::chrono::steady_clock::now();
  if (hook && !hook()) return false;
  since += std::chrono::steady_clock::now() - before;
  return true;
}

int writeAll(int fd, std::string_view data, const WritePolicy& policy) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point lastProgress = Clock::now();
  while (!data.empty()) {
    ssize_t put = ::write(fd, data.data(), data.size());
    if (put > 0) {
      data.remove_prefix(static_cast<std::size_t>(put));
      // The limit covers idle time only, so a slow device that keeps taking bytes does not time
      // out.
      lastProgress = Clock::now();
      continue;
    }
    if (put == 0) return ENOSPC;  // a file that takes nothing is full
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    auto waited = Clock::now() - lastProgress;
    if (policy.noProgressLimit.count() >= 0 && waited >= policy.noProgressLimit) return ETIMEDOUT;
    // With a limit of 50 ms and 45.5 ms waited, the 4.5 ms left are cut to 4, and the added 1
    // makes 5. Without it, a rest below 1 ms would poll for 0 ms and spin.
    auto slice = kWaitSlice;
    if (policy.noProgressLimit.count() >= 0)
      slice = std::min(slice, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  policy.noProgressLimit - waited) +
                                  std::chrono::milliseconds(1));
    waitWritable(fd, slice);
    if (policy.whileWaiting) {
      Clock::time_point before = Clock::now();
      int stop = policy.whileWaiting();
      if (stop != 0) return stop;
      lastProgress += Clock::now() - before;
    }
  }
  return 0;
}

}  // namespace willasm::platform
