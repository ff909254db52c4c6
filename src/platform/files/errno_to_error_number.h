// The one table from a failed system call's errno to the program's error
// number and the cause in words, for the two kinds of things written: files
// (and standard output) and printer devices or print commands.
#pragma once

#include <string>

namespace willasm::platform {

enum class IoTarget { File, Device };

struct ErrnoMeaning {
  int number;
  std::string cause;
};

ErrnoMeaning meaningOfErrno(int err, IoTarget target = IoTarget::File);

// Raises the RunError that err means for subject.
[[noreturn]] void raiseErrno(int err, const std::string& subject,
                             IoTarget target = IoTarget::File);

}  // namespace willasm::platform
