// A pseudo-terminal of 80x25 for tests of the terminal layer and of the real
// program: the test holds the master side, the code under test the slave.
// Every wait polls under a generous limit.
#pragma once

#include <termios.h>

#include <string>

namespace willasm::test {

class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }

  // Types bytes as the user would.
  void type(const std::string& bytes) const;
  // Waits until the slave has n bytes to read.
  void waitForInput(int n) const;
  // What the slave side wrote that arrives within waitMs, and then on while
  // more keeps arriving within waitMs of the last.
  std::string output(int waitMs = 200) const;
  // The slave's terminal modes.
  termios modes() const;
  tcflag_t lflag() const { return modes().c_lflag; }

 private:
  int master_ = -1, slave_ = -1;
};

}  // namespace willasm::test
