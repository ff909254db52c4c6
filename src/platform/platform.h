// Everything the program uses of its surroundings, in one bundle that the
// run passes down. main() fills it with the real services, tests with the
// fakes.
#pragma once

#include <ostream>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/launcher.h"
#include "platform/printer.h"
#include "platform/screen.h"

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
