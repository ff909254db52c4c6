/*
 * Classifies descriptors through system calls; a failed call answers false.
 */
#include "platform/terminal/is_terminal.h"

#include <sys/stat.h>
#include <unistd.h>

namespace willasm::platform {

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

bool isPipe(int fd) {
  struct stat st {};
  // Named FIFOs count as pipes too.
  return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace willasm::platform
