#include <iostream>

#include "zeptool/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return willasm::zeptool::zeptoolMain(args, std::cout, std::cerr);
}
