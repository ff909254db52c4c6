// willasm: assembles the documents of a will case and hands back to TALO.
#include <unistd.h>

#include <iostream>

#include "platform/platform.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "run/run.h"

int main() {
  using namespace willasm::platform;
  // Taken first and given back last: every way out restores the terminal.
  TerminalSession terminal(STDIN_FILENO, STDOUT_FILENO);
  SystemClock clock;
  FileSystem files(".");
  ExecLauncher launcher(files);
  launcher.setTerminalHandover([&terminal] { terminal.release(); },
                               [&terminal] { terminal.reclaim(); });
  DevicePrinterPorts printers;
  Platform platform{terminal.screen(), terminal.keyboard(), clock, launcher, files, printers,
                    std::cerr};
  willasm::Run run(platform);
  return run.main();
}
