#include "platform/process/process_setup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "platform/files/open_file.h"

namespace willasm::platform {

namespace {
// Ignored from the start: a closed pipe is a failed write (EPIPE), and a
// file grown past the size limit of the process (ulimit -f) is a failed
// write (EFBIG, a full disk to the run) instead of a signal that ends the
// program with a half-made temporary file left beside the one it replaces.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
constexpr std::size_t kFileSize = 1;
static_assert(kIgnoredSignals[kFileSize] == SIGXFSZ);
struct sigaction gInherited[std::size(kIgnoredSignals)];
bool gChanged[std::size(kIgnoredSignals)] = {};

void ignore(std::size_t i) {
  if (gChanged[i]) return;
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  gChanged[i] = ::sigaction(kIgnoredSignals[i], &ignored, &gInherited[i]) == 0;
}
}  // namespace

void setUpProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // An open takes the lowest free number: fd itself, since the ones below
    // are open (a failed open ends the loop), so no dup2 is needed.
    OpenOutcome o = tryOpen("/dev/null", O_RDWR, FileKind::Any);
    if (!o.fd) break;
    ::fcntl(o.fd.release(), F_SETFD, 0);  // kept for TALO too
  }
  for (std::size_t i = 0; i < std::size(kIgnoredSignals); ++i) ignore(i);
}

void ignoreFileSizeSignal() { ignore(kFileSize); }

void restoreInheritedSignals() {
  for (std::size_t i = 0; i < std::size(kIgnoredSignals); ++i) {
    if (gChanged[i]) ::sigaction(kIgnoredSignals[i], &gInherited[i], nullptr);
    gChanged[i] = false;
  }
}

}  // namespace willasm::platform
