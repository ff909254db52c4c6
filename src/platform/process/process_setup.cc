#include "platform/process/process_setup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/open_file.h"

namespace willasm::platform {

namespace {
struct sigaction gInheritedSigpipe;
bool gSigpipeChanged = false;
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
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  gSigpipeChanged = ::sigaction(SIGPIPE, &ignore, &gInheritedSigpipe) == 0;
}

void restoreInheritedSignals() {
  if (gSigpipeChanged) ::sigaction(SIGPIPE, &gInheritedSigpipe, nullptr);
  gSigpipeChanged = false;
}

}  // namespace willasm::platform
