// The full-screen viewer of the Screen target's document.
#pragma once

#include <string>

#include "output/screen_document.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"

namespace willasm {

constexpr int kViewerRows = 24;  // document rows, screen rows 2 to 25

// Row 1 of the viewer: exactly 80 characters.
std::string viewerHelpLine();

// The 80 characters shown for the line at position n: blank-padded, one
// column to the right when textWidth is below 80, cut to 79 and marked ">"
// when it is above 80.
std::string viewerRow(const ScreenDocument& doc, int n, int16 textWidth);

// The top line after a key: Up, Down, PgUp, PgDn, Home and End move it,
// every other key leaves it as it is.
int16 viewerTopLineAfter(int key, int16 topLine, int16 screenLineCount);

// Shows lines 1..screenLineCount of doc, 24 at a time, until Esc (or the
// end of a scripted input). Without a terminal the lines, and the
// out-of-space notice stored after them, are written as plain lines instead.
void viewDocument(const ScreenDocument& doc, int16 textWidth, int16 colourScreen,
                  platform::Screen& screen, platform::Keyboard& keyboard);

}  // namespace willasm
