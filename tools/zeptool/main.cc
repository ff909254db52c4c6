#include <iostream>

#include "platform/diagnostic_lines.h"
#include "platform/signal_cleanup.h"
#include "platform/terminal/is_terminal.h"
#include "zeptool/cli.h"

int main(int argc, char** argv) {
  // A file being written when Ctrl-C comes leaves no temporary file.
  willasm::platform::cleanUpOnEndingSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  // Findings, traces and failures quote names and template text: what a
  // terminal would act on is shown as escapes.
  willasm::platform::VisibleLinesBuf visible(std::cerr.rdbuf());
  std::ostream err(&visible);
  // zeptool test's progress bar goes to the terminal as it is.
  std::ostream* terminal = willasm::platform::isTerminal(2) ? &std::cerr : nullptr;
  int status = willasm::zeptool::zeptoolMain(args, std::cout, err, terminal);
  err.flush();
  return status;
}
