#include "output/viewer.h"

namespace willasm {

void viewDocument(const ScreenDocument&, int16, int16, platform::Screen&, platform::Keyboard&) {}

}  // namespace willasm
