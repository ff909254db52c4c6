// The error trap: the error screen that ends the program.
#include <string>

#include "platform/diagnostic_lines.h"
#include "run/run.h"
#include "run/screen_layout.h"

namespace willasm {

namespace {

// The category line of the error screen; empty for numbers that have none.
const char* categoryLine(int number) {
  switch (number) {
    case kErrDeviceTimeout:
    case kErrDeviceFault:
    case kErrOutOfPaper:
    case kErrDeviceUnavailable:
      return "CHECK PRINTER";
    case kErrFileNotFound:
    case kErrDiskFull:
    case kErrDiskNotReady:
      return "CHECK DISK OR DRIVE";
    case kErrPermission:
      return "REMOVE WRITE PROTECTION";
    default:
      return "";
  }
}

}  // namespace

int Run::errorTrap(const RunError& e) {
  state_.inErrorTrap = true;
  setInterruptKeyArmed(false);
  pipeline_.abandonOutput();
  try {
    showErrorScreen(e.number());
  } catch (const std::exception&) {
    // A screen that can no longer be drawn must not hide the failure: the
    // exit status and the line below still report it.
  }
  // One line, whatever bytes the failure quotes (a setting, a file name).
  platform_.diagnostics << platform::visibleControls(e.message()) << "\n";
  platform_.diagnostics.flush();
  return exitStatusOf(e.number());
}

void Run::showErrorScreen(int number) {
  using namespace layout;
  console_.setNormalColour();
  platform_.screen.clear();
  console_.say(kErrorTopRow, kErrorColumn, "An Error Has Occurred...");
  const char* category = categoryLine(number);
  if (*category) console_.say(-kErrorRowStep, kErrorColumn, category);
  console_.say(-kErrorRowStep, kErrorColumn, "Error Number " + std::to_string(number));
  console_.say(-kErrorRowStep, kErrorEnterColumn, "Press Enter to end program...");
  platform_.screen.moveCursor(kErrorCursorRow, kErrorCursorColumn);
  platform_.screen.setCursorVisible(true);
  platform_.screen.flush();
  // Only Enter ends; an input that has ended counts as Enter.
  while (console_.waitForKey('\r') != '\r') {
  }
}

}  // namespace willasm
