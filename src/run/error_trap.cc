// The error trap: the error screen that ends the program, and the
// out-of-space recovery of the Screen target.
#include <string>

#include "run/run.h"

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

void Run::stopInterruptKey() {
  state_.interruptArmed = false;
  platform_.keyboard.setInterruptArmed(false);
}

int Run::errorTrap(const RunError& e) {
  state_.inErrorTrap = true;
  stopInterruptKey();
  try {
    composer_.setChannel(nullptr);
    targets_.abandonOutput();
  } catch (const std::exception&) {
    // The failure that entered the trap is the one reported.
  }
  try {
    showErrorScreen(e.number());
  } catch (const std::exception&) {
    // A screen that can no longer be drawn must not hide the failure: the
    // exit status and the line below still report it.
  }
  platform_.diagnostics << e.what() << "\n";
  platform_.diagnostics.flush();
  // An exit status of 0 would report success; the numbers in use are small.
  return e.number() >= 1 && e.number() <= 255 ? e.number() : 255;
}

void Run::showErrorScreen(int number) {
  console_.setNormalColour();
  platform_.screen.clear();
  console_.printAt(8, 8, "An Error Has Occurred...");
  const char* category = categoryLine(number);
  if (*category) console_.printAt(-2, 8, category);
  console_.printAt(-2, 8, "Error Number " + std::to_string(number));
  console_.printAt(-2, 15, "Press Enter to end program...");
  if (!platform_.screen.drawn()) {
    platform_.screen.plainMessage("An Error Has Occurred...");
    if (*category) platform_.screen.plainMessage(category);
    platform_.screen.plainMessage("Error Number " + std::to_string(number));
    platform_.screen.plainMessage("Press Enter to end program...");
  }
  platform_.screen.moveCursor(22, 36);
  platform_.screen.setCursorVisible(true);
  platform_.screen.flush();
  // Only Enter ends; an input that has ended counts as Enter.
  while (console_.waitForKey('\r') != '\r') {
  }
}

bool Run::outOfSpaceRecovery(const RunError& e) {
  if (!state_.assembling || !case_.targetIs(OutputTarget::Screen)) return false;
  if (e.number() != kErrOutOfMemory && e.number() != kErrTextSpace) return false;
  stopInterruptKey();
  // The notice takes the slot of the last line stored, just past the
  // lowered count; with nothing stored it is the first line.
  if (screenDoc_.screenLineCount > 0) --screenDoc_.screenLineCount;
  std::size_t slot = static_cast<std::size_t>(screenDoc_.screenLineCount) + 1;
  if (screenDoc_.lines.size() <= slot) screenDoc_.lines.resize(slot + 1);
  screenDoc_.lines[slot] = " Sorry, out of space...";
  return true;
}

}  // namespace willasm
