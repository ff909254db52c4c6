// Hands control back to the main program.
#pragma once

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

}  // namespace willasm::platform
