// What the start-up of a terminal program comes down to: a C++ program
// (with the C++ library loaded, as any is) that sets up the terminal
// library, reads nothing else and starts ./TALO, as willasm ends. The bench
// measures willasm's run to TALO against it.
#include <term.h>
#include <unistd.h>

#include <string>

int main() {
  int err = 0;
  setupterm(nullptr, STDOUT_FILENO, &err);
  std::string talo = "./TALO";
  ::execl(talo.c_str(), "TALO", static_cast<char*>(nullptr));
  return 127;
}
