// The 80x25 text screen. Rows and columns are 1-based. Texts are bytes of
// the PC character set; an implementation converts them only for display.
#pragma once

#include <string_view>

namespace willasm::platform {

// PC text-mode colour numbers.
enum PcColour : int {
  kBlack = 0,
  kBlue = 1,
  kCyan = 3,
  kRed = 4,
  kLightGrey = 7,
};

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

class Screen {
 public:
  virtual ~Screen() = default;

  // Moves the cursor; later writes start there.
  virtual void moveCursor(int row, int column) = 0;
  // Writes bytes at the cursor in the current colours and advances the
  // cursor. Nothing past column 80 is shown and the screen never scrolls.
  virtual void write(std::string_view text) = 0;
  virtual void setColours(int foreground, int background) = 0;
  virtual void setCursorVisible(bool visible) = 0;
  virtual void clear() = 0;
  // The console bell (character 7).
  virtual void bell() = 0;
  // A tone of the given pitch and length; may fall back to the bell.
  virtual void tone(int hertz, int milliseconds) = 0;
  // Sends what was drawn since the last flush to the terminal in one write.
  virtual void flush() = 0;
  // Says that rows top to bottom are about to be written again with what
  // they show moved up by lines (down where lines is negative), as when a
  // document is scrolled. A screen that can move rows does so, so that
  // only the rows that come in have to be sent; the caller writes every
  // one of the rows all the same.
  virtual void scrollRows(int /*top*/, int /*bottom*/, int /*lines*/) {}

  // False when there is no terminal to draw on (standard output is a file
  // or a pipe): then nothing is drawn, and a full-screen view gives its
  // lines through plainLine instead.
  virtual bool drawn() const { return true; }
  // Writes one line of text followed by LF to the program's output; only
  // used when drawn() is false. Sent with the next flush.
  virtual void plainLine(std::string_view) {}
  // Writes one line of a prompt or of the error screen to the program's
  // standard error at once; only used when drawn() is false, so that a
  // person or a script running without a terminal still reads them.
  virtual void plainMessage(std::string_view) {}
};

}  // namespace willasm::platform
