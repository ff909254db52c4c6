/*
 * Replaces this process with TALO, testing the file before the terminal and signals are given up,
 * so that those refusals leave both untouched.
 */
#include "platform/process/launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/errno_to_error_number.h"
#include "platform/error.h"
#include "platform/process/process_setup.h"

namespace willasm::platform {

void ExecLauncher::startMainProgram() {
  auto name = files_.resolve("TALO");
  if (!name) raiseError(kErrFileNotFound, "TALO", "file not found");
  std::string path = files_.path(*name);
  if (path.find('/') == std::string::npos) path = "./" + path;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      ::access(path.c_str(), X_OK) != 0)
    raiseError(kErrFileNotFound, *name, "not an executable program");
  char* argv[] = {const_cast<char*>(name->c_str()), nullptr};
  if (release_) release_();
  restoreInheritedSignals();
  ::execv(path.c_str(), argv);
  // Kept at once, since later calls may change errno.
  int err = errno;
  if (err == ENOEXEC) {
    // A script without "#!": run by the shell, as shells do.
    std::string shell = "sh";
    char* shArgv[] = {shell.data(), path.data(), nullptr};
    ::execv("/bin/sh", shArgv);
    // The shell's own failure replaces ENOEXEC in the message.
    err = errno;
  }
  // Reached only when no exec succeeded: signals, then terminal, are taken back in reverse order
  // before the error is raised.
  setUpProcess();
  if (reclaim_) reclaim_();
  raiseError(kErrFileNotFound, *name, "cannot be started: " + meaningOfErrno(err).cause);
}

}  // namespace willasm::platform
