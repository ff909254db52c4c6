/*
 * Reads once from a descriptor, starting over only when a signal interrupts the read before any
 * bytes came.
 */
#include "platform/files/read_some.h"

#include <cerrno>
#include <unistd.h>

namespace willasm::platform {

std::size_t readSome(int fd, char* buffer, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, buffer, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

}  // namespace willasm::platform
