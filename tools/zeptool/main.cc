#include <iostream>

#include "platform/diagnostic_lines.h"
#include "platform/printing/pdf_renderer.h"
#include "platform/files/signal_cleanup.h"
#include "platform/process/process_setup.h"
#include "platform/terminal/is_terminal.h"
#include "zeptool/cli.h"

int main(int argc, char** argv) {
  // A file being written when Ctrl-C comes, or when it grows past the size
  // limit of the process (a failed write then), leaves no temporary file.
  willasm::platform::cleanUpOnEndingSignals();
  willasm::platform::ignoreFileSizeSignal();
  std::vector<std::string> args(argv + 1, argv + argc);
  // Findings, traces and failures quote names and template text: what a
  // terminal would act on is shown as escapes.
  willasm::platform::VisibleLinesBuf visible(std::cerr.rdbuf());
  std::ostream err(&visible);
  // zeptool test's progress bar goes to the terminal as it is, and only
  // where the results come on the terminal too, not through a pager that
  // would get the bar drawn over it.
  std::ostream* terminal =
      willasm::platform::isTerminal(2) && !willasm::platform::isPipe(1) ? &std::cerr : nullptr;
  // A rendered output on a terminal is shown, not acted on.
  bool outOnTerminal = willasm::platform::isTerminal(1);
  int status = willasm::zeptool::zeptoolMain(args, std::cout, err, terminal, outOnTerminal);
  err.flush();
  // A PDF rendered leaves no font caches (nothing is loaded for them
  // otherwise).
  willasm::platform::releasePdfFontCaches();
  return status;
}
