// The full-screen viewer of the Screen target's document.
#pragma once

#include "output/page_composer.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace willasm {

// Shows lines 1..screenLineCount of doc, 24 at a time, until Esc.
void viewDocument(const ScreenDocument& doc, int16 textWidth, int16 colourScreen,
                  platform::Screen& screen, platform::Keyboard& keyboard);

}  // namespace willasm
