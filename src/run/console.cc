/*
 * Puts texts on the screen and turns key codes into answers. Texts pass through printAt, which
 * settles the row and keeps it in lastRow_ for later relative rows.
 */
#include "run/console.h"

#include <string>

#include "platform/ascii.h"
#include "run/screen_layout.h"

namespace willasm {

void Console::printAt(int16 row, int16 column, std::string_view text) {
  using layout::kLastTextColumn;
  using layout::kLastTextRow;
  // After a text on row 10, a row of -2 gives 10 - (-2) = 12.
  int r = row <= 0 ? lastRow_ - row : row;
  if (r < 1 || r > kLastTextRow) r = kLastTextRow;
  lastRow_ = static_cast<int16>(r);
  std::string shown;
  // With the limit at 76, ten characters at column 70 reach 80: six are kept and the dots follow.
  if (column + static_cast<long>(text.size()) > kLastTextColumn) {
    long keep = kLastTextColumn - column;
    if (keep < 1) keep = 1;
    shown.assign(text.substr(0, static_cast<std::size_t>(keep)));
    shown += "...";
    text = shown;
  }
  screen_.moveCursor(r, column);
  screen_.write(text);
}

void Console::say(int16 row, std::initializer_list<Piece> pieces) {
  std::string plain;
  for (const Piece& p : pieces) {
    if (p.highlighted) setHighlightColour();
    printAt(row, p.column, p.text);
    if (p.highlighted) setNormalColour();
    // The later pieces stand on the row of the first.
    row = lastRow_;
    plain.append(p.text);
  }
  if (!screen_.drawn()) screen_.plainMessage(plain);
}

char Console::waitForKey(char onInputEnd) {
  for (;;) {
    flushKeyboard();
    int code;
    do {
      code = keyboard_.readKey();
    } while (code == platform::keys::kInterrupted);
    if (code == platform::keys::kInputEnded) return onInputEnd;
    // Extended keys come as 256 x scan code: their first byte is 0.
    int first = code > 255 ? 0 : code;
    // An extended key counts as 0 and is passed over here; each new round also discards the
    // type-ahead again.
    if (first < 13) continue;
    return upperAscii(static_cast<char>(first));
  }
}

void Console::setNormalColour() { screen_.setColours(platform::kBlack, platform::kLightGrey); }

void Console::setHighlightColour() {
  // Without a colour screen the highlighted piece keeps the colours already set.
  if (colourScreen_ > 0) screen_.setColours(platform::kRed, platform::kLightGrey);
}

}  // namespace willasm
