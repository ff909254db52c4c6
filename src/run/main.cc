// willasm: assembles the documents of a will case and hands back to TALO.
#include <iostream>

#include "platform/platform.h"
#include "platform/system.h"
#include "run/run.h"

int main() {
  using namespace willasm::platform;
  NullScreen screen;
  NullKeyboard keyboard;
  SystemClock clock;
  FileSystem files(".");
  ExecLauncher launcher(files);
  DevicePrinterPorts printers;
  Platform platform{screen, keyboard, clock, launcher, files, printers, std::cerr};
  willasm::Run run(platform);
  return run.main();
}
