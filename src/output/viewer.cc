/*
 * Pages through a document on an 80-column screen, or writes it out as plain lines when no
 * terminal is drawn on. The interactive path is a loop that paints 24 rows from the top line,
 * waits for a key, works out the next top line and repaints. Row layout and key handling touch
 * neither screen nor keyboard; the loop alone holds the position.
 */
#include "output/viewer.h"

namespace willasm {

namespace {
using namespace platform;
}

std::string viewerHelpLine() {
  return std::string(" To see document, use these keys: ") + '\x18' + ' ' + '\x19' +
         " PgUp PgDn Home End" + std::string(8, ' ') + "To Quit: Esc" + std::string(4, ' ');
}

std::string viewerRow(const ScreenDocument& doc, int n, int16 textWidth) {
  // The 80 blanks make the row long enough that each resize below only cuts; growing it would add
  // zero bytes.
  std::string row = doc.line(n) + std::string(kScreenColumns, ' ');
  if (textWidth < kScreenColumns) {
    row.insert(row.begin(), ' ');
  } else if (textWidth > kScreenColumns) {
    // The width is the whole document's, so short lines get the ">" in column 80 too.
    row.resize(kScreenColumns - 1);
    row.push_back('>');
  }
  row.resize(kScreenColumns);
  return row;
}

int16 viewerTopLineAfter(int key, int16 topLine, int16 screenLineCount) {
  int top = topLine;
  switch (key) {
    case keys::kUp:
      if (top > 1) --top;
      break;
    case keys::kDown:
      if (top < screenLineCount) ++top;
      break;
    case keys::kPgUp:
      // With 24 rows, a top of 30 goes to 6, and a top of 10 stops at 1.
      if (top > 1) top = top - kViewerRows < 1 ? 1 : top - kViewerRows;
      break;
    case keys::kPgDn:
      // With 100 lines, a top of 70 goes to 94, while from 76 on the key does nothing.
      if (screenLineCount - kViewerRows > top) top += kViewerRows;
      break;
    case keys::kHome:
      top = 1;
      break;
    case keys::kEnd:
      if (screenLineCount - kViewerRows > top) top = screenLineCount - kViewerRows;
      break;
    default:
      break;
  }
  return static_cast<int16>(top);
}

void viewDocument(const ScreenDocument& doc, int16 textWidth, int16 colourScreen,
                  Screen& screen, Keyboard& keyboard) {
  // Stays disarmed on return, on every path.
  keyboard.setInterruptArmed(false);
  if (!screen.drawn()) {
    for (int n = 1; n <= doc.screenLineCount; ++n) screen.plainLine(doc.line(n));
    // The out-of-space notice lies just after the counted lines.
    const std::string& notice = doc.line(doc.screenLineCount + 1);
    if (!notice.empty()) screen.plainLine(notice);
    screen.flush();
    return;
  }
  bool colour = colourScreen > 0;
  screen.setColours(kBlack, kLightGrey);
  screen.clear();
  if (colour) screen.setColours(kBlack, kCyan);
  screen.moveCursor(1, 1);
  screen.write(viewerHelpLine());

  int16 topLine = 1;
  // Equal to the top line at first, so the first pass paints without scrolling.
  int16 shownTop = topLine;
  for (;;) {
    if (colour) screen.setColours(kLightGrey, kBlue);
    else screen.setColours(kBlack, kLightGrey);
    // The rows are written in full all the same; a terminal that can move
    // them gets only the rows that come in.
    if (topLine != shownTop) screen.scrollRows(2, kViewerRows + 1, topLine - shownTop);
    shownTop = topLine;
    for (int i = 0; i < kViewerRows; ++i) {
      screen.moveCursor(i + 2, 1);
      screen.write(viewerRow(doc, topLine + i, textWidth));
    }
    screen.flush();
    int key;
    // An interrupt code is swallowed here, without a repaint.
    do {
      key = keyboard.readKey();
    } while (key == keys::kInterrupted);
    if (key == keys::kEsc || key == keys::kInputEnded) return;
    topLine = viewerTopLineAfter(key, topLine, doc.screenLineCount);
  }
}

}  // namespace willasm
