/*
 * Keeps descriptors 0 to 2 open and SIGPIPE ignored during the run, and can put the inherited
 * SIGPIPE action back.
 */
#include "platform/process_setup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace willasm::platform {

namespace {
struct sigaction gInheritedSigpipe;
bool gSigpipeChanged = false;
}  // namespace

void setUpProcess() {
  // A closed number would go to the next file opened, which would then receive standard output's
  // text.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: fd itself, since the ones below are open.
    int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // A second call without restoreInheritedSignals in between would save SIG_IGN as the inherited
  // action.
  gSigpipeChanged = ::sigaction(SIGPIPE, &ignore, &gInheritedSigpipe) == 0;
}

void restoreInheritedSignals() {
  if (gSigpipeChanged) ::sigaction(SIGPIPE, &gInheritedSigpipe, nullptr);
  gSigpipeChanged = false;
}

}  // namespace willasm::platform
