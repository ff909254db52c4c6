#include "output/screen_destination.h"

#include <string>

#include "output/viewer.h"
#include "platform/error.h"

namespace willasm {

void ScreenDestination::refuseUnknownChoice(int16 documentChoice) const {
  if (documentChoice > 4)
    raiseError(kErrIllegalCall, "WillData.ZEP",
               "unknown document choice " + std::to_string(documentChoice));
}

DocumentChoice ScreenDestination::documentsFor(int16 documentChoice) const {
  return {{documentChoice}, false};
}

Answer ScreenDestination::pageEnded(PageEndKind) {
  document_.store(std::string(80, '_'));
  return Answer::Continue;
}

bool ScreenDestination::recoverFromOutOfSpace() {
  // The notice takes the slot of the last line stored, just past the
  // lowered count; with nothing stored it is the first line.
  if (document_.screenLineCount > 0) --document_.screenLineCount;
  std::size_t slot = static_cast<std::size_t>(document_.screenLineCount) + 1;
  if (document_.lines.size() <= slot) document_.lines.resize(slot + 1);
  document_.lines[slot] = " Sorry, out of space...";
  return true;
}

void ScreenDestination::present(platform::Screen& screen, platform::Keyboard& keyboard) {
  viewDocument(document_, case_.textWidth, case_.colourScreen, screen, keyboard);
}

}  // namespace willasm
