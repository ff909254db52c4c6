// willasm: assembles the documents of a will case and hands back to TALO.
#include <unistd.h>

#include <iostream>
#include <sstream>

#include "platform/diagnostic_lines.h"
#include "platform/printing/pdf_renderer.h"
#include "platform/platform.h"
#include "platform/process/process_setup.h"
#include "platform/process/clock.h"
#include "platform/process/launcher.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminal_text.h"
#include "run/command_line.h"
#include "run/run.h"

int main(int argc, char** argv) {
  using namespace willasm::platform;
  // Answered before anything is opened.
  if (auto status = willasm::answerCommandLine({argv + 1, argv + argc}, std::cout, std::cerr))
    return *status;
  // Before anything is opened: no file of the run may become descriptor 0-2.
  setUpProcess();
  // The line that names a failure goes to standard error once the terminal
  // is given back, so that it is a plain line in the terminal's own colours.
  std::ostringstream diagnostics;
  auto diagnosticLines = [&diagnostics] {
    return diagnosticsFor(STDERR_FILENO, cutDiagnosticLines(diagnostics.str()));
  };
  int status;

  {
    // Taken first and given back last: every way out restores the terminal.
    TerminalSession terminal(STDIN_FILENO, STDOUT_FILENO);
    SystemClock clock;
    FileSystem files(".");
    ExecLauncher launcher(files);
    // The lines of a run that ends in TALO (a print job held for release)
    // stand once the terminal is given back, before TALO takes it.
    launcher.setTerminalHandover(
        [&terminal, &diagnostics, &diagnosticLines] {
          terminal.release();
          std::cerr << diagnosticLines() << std::flush;
          diagnostics.str("");
        },
        [&terminal] { terminal.reclaim(); });
    DevicePrinterPorts printers;
    Platform platform{terminal.screen(), terminal.keyboard(), clock, launcher, files, printers,
                      diagnostics};
    willasm::Run run(platform);

    status = run.main();
  }
  // A run that ends here (not in TALO) leaves no font caches of a PDF port.
  releasePdfFontCaches();
  std::string line = diagnosticLines();
  // The terminal was given back with the cursor at the start of an empty
  // line: the line stands there.
  std::cerr << line << std::flush;
  return status;
}
