/*
 * Opens a terminal pair and plays the user on the master side, while the slave side serves the
 * code under test and answers questions about its modes and waiting input. Both ends stay open
 * until the destructor.
 */
#include "support/pseudo_terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>

namespace willasm::test {

PseudoTerminal::PseudoTerminal() {
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) ADD_FAILURE() << "openpty";
}

PseudoTerminal::~PseudoTerminal() {
  ::close(master_);
  ::close(slave_);
}

void PseudoTerminal::type(const std::string& bytes) const {
  if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    ADD_FAILURE() << "write to the pseudo-terminal";
}

void PseudoTerminal::waitForInput(int n) const {
  // When the limit passes the function simply returns, without a test failure.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int ready = 0;
  // FIONREAD counts the bytes waiting without taking any, so the program's input is left intact.
  while (::ioctl(slave_, FIONREAD, &ready) == 0 && ready < n &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{slave_, POLLIN, 0};
    ::poll(&pfd, 1, 10);
  }
}

std::string PseudoTerminal::output(int waitMs) const {
  std::string out;
  char buf[4096];
  for (;;) {
    pollfd pfd{master_, POLLIN, 0};
    // Each round allows waitMs anew, so the output ends at the first silence of that length.
    if (::poll(&pfd, 1, waitMs) <= 0 || !(pfd.revents & POLLIN)) break;
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

termios PseudoTerminal::modes() const {
  termios t{};
  if (::tcgetattr(slave_, &t) != 0) ADD_FAILURE() << "tcgetattr";
  return t;
}

}  // namespace willasm::test
