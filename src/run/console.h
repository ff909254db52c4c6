// The console routines: texts at screen positions, keys, colours, sounds.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/int16.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"

namespace willasm {

class Console {
 public:
  Console(platform::Screen& screen, platform::Keyboard& keyboard)
      : screen_(screen), keyboard_(keyboard) {}

  void setColourScreen(int16 colourScreen) { colourScreen_ = colourScreen; }

  // Writes text at row, column (1-based). A row of 0 or less counts down
  // from the last row written (-2 is two rows below it); a row that comes
  // out below 1 or past 24 becomes 24, so row 25 is never written. A text
  // reaching past column 76 is cut and ends in "...". Like everything drawn,
  // the text reaches the terminal with the screen's next flush: the caller
  // flushes once its frame (a prompt, the progress bar) is drawn.
  void printAt(int16 row, int16 column, std::string_view text);

  // One piece of a message line: its column and text, and whether it is
  // drawn in the highlight colours.
  struct Piece {
    int16 column;
    std::string_view text;
    bool highlighted = false;
  };
  // A message for the user (a prompt line, a notice, a line of the error
  // screen): its pieces drawn with printAt on the row; without a terminal
  // to draw on, the pieces written one after the other as a plain line.
  void say(int16 row, std::initializer_list<Piece> pieces);
  void say(int16 row, int16 column, std::string_view text) { say(row, {{column, text}}); }

  // Discards the type-ahead, then waits for a key with a code of 13 or more
  // and returns it upper-cased (a..z only). When the input has ended,
  // returns onInputEnd. The interrupt key is not acted on while waiting.
  char waitForKey(char onInputEnd);
  void flushKeyboard() { keyboard_.flush(); }
  void setNormalColour();
  void setHighlightColour();
  void warningTone() { screen_.tone(450, 275); }
  void bell() { screen_.bell(); }

  int16 lastRow() const { return lastRow_; }
  platform::Screen& screen() { return screen_; }
  platform::Keyboard& keyboard() { return keyboard_; }

 private:
  platform::Screen& screen_;
  platform::Keyboard& keyboard_;
  int16 lastRow_ = 0;
  int16 colourScreen_ = 0;
};

}  // namespace willasm
