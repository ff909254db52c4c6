// Everything the program uses of its surroundings, in one bundle that the
// run passes down. main() fills it with the real services, tests with the
// fakes.
#pragma once

#include <ostream>

#include "platform/process/clock.h"
#include "platform/files/files.h"
#include "platform/terminal/keyboard.h"
#include "platform/process/launcher.h"
#include "platform/printing/printer.h"
#include "platform/terminal/screen.h"

namespace willasm::platform {

struct Platform {
  Screen& screen;
  Keyboard& keyboard;
  Clock& clock;
  Launcher& launcher;
  const FileSystem& files;
  PrinterPorts& printers;
  // Plain diagnostic lines (standard error in the program).
  std::ostream& diagnostics;
};

}  // namespace willasm::platform
