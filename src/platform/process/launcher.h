// Hands control back to the main program.
#pragma once

#include <functional>

#include "platform/files/files.h"

namespace willasm::platform {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the executable TALO from the current directory in place of this
  // program. The caller has closed its files and given back the terminal.
  // Does not return on success; raises error 53 when TALO cannot be found
  // or is not executable. (The fake records the call and returns.)
  virtual void startMainProgram() = 0;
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
