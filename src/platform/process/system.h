// The real platform services of a Linux process.
#pragma once

#include <functional>
#include <string>

#include "platform/process/clock.h"
#include "platform/files/files.h"
#include "platform/terminal/keyboard.h"
#include "platform/process/launcher.h"
#include "platform/terminal/screen.h"

namespace willasm::platform {

class SystemClock : public Clock {
 public:
  DateTime now() override;
};

// Execs ./TALO (or its case-insensitive match) in place of this process.
class ExecLauncher : public Launcher {
 public:
  explicit ExecLauncher(const FileSystem& files) : files_(files) {}
  void startMainProgram() override;

  // release runs right before the exec and gives the terminal back as it
  // was found; reclaim runs when the exec failed and the program goes on.
  void setTerminalHandover(std::function<void()> release, std::function<void()> reclaim) {
    release_ = std::move(release);
    reclaim_ = std::move(reclaim);
  }

 private:
  const FileSystem& files_;
  std::function<void()> release_, reclaim_;
};

}  // namespace willasm::platform
