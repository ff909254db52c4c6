#include "platform/terminal/terminal_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/diagnostic_lines.h"
#include "platform/files/errno_to_error_number.h"
#include "platform/files/write_all.h"
#include "platform/terminal/is_terminal.h"
#include "platform/terminal/terminal_text.h"

namespace willasm::platform {

namespace {
// The most cells sent again to reach a cell on the same row instead of
// moving the cursor there (only where they are fewer bytes than the move).
constexpr int kMostCellsToCross = 8;
}  // namespace

TerminalScreen::TerminalScreen(int fd, const TerminalCaps* caps, GlyphTable glyphs,
                               TerminalGuard* guard)
    : fd_(fd), caps_(caps), glyphs_(std::move(glyphs)), guard_(guard) {
  policy_.noProgressLimit = deviceNoProgressLimit();
  plainOnTerminal_ = !caps_ && isTerminal(fd_);
  if (caps_) {
    readWindowSize();
    // A window too small from the start shows the notice at the first flush.
    repaintPending_ = tooSmall();
  }
}

void TerminalScreen::readWindowSize() {
  winsize ws{};
  if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    windowRows_ = ws.ws_row;
    windowColumns_ = ws.ws_col;
  } else {
    windowRows_ = kScreenRows;
    windowColumns_ = kScreenColumns;
  }
}

bool TerminalScreen::tooSmall() const {
  return windowRows_ < kScreenRows || windowColumns_ < kScreenColumns;
}

bool TerminalScreen::larger() const {
  return windowRows_ > kScreenRows || windowColumns_ > kScreenColumns;
}

void TerminalScreen::forgetTerminal() {
  forgetShownState();
  forgetTerminalCells();
  forgetCursor();
}

void TerminalScreen::forgetTerminalCells() {
  for (auto& row : onTerminal_) row.fill(Cell{});
}

void TerminalScreen::repaint() {
  // A scroll region set for a window of the size before would stay.
  if (regionUsed_) out_ += caps_->wholeWindowRegion(windowRows_);
  out_ += caps_->attributesOff() + caps_->originalColours() + caps_->clearScreen();
  forgetTerminal();
  if (tooSmall())
    drawNotice();
  else
    redrawAll();
}

void TerminalScreen::drawNotice() {
  std::string text = "An 80x25 window is needed; this one is " + std::to_string(windowColumns_) +
                     "x" + std::to_string(windowRows_) + ".";
  std::size_t at = 0;
  for (int r = 1; r <= windowRows_ && at < text.size(); ++r) {
    std::size_t width = static_cast<std::size_t>(windowColumns_);
    if (r == windowRows_ && caps_->lastCellScrolls() && width > 1) --width;
    out_ += caps_->moveTo(r, 1) + text.substr(at, width);
    at += width;
  }
  forgetCursor();
}

TerminalScreen::~TerminalScreen() {
  try {
    flush();
  } catch (const std::exception&) {
    // Reported by the flush the run made itself.
  }
}

void TerminalScreen::moveCursor(int row, int column) {
  row_ = row;
  column_ = column;
  cursorMoved_ = true;
}

void TerminalScreen::write(std::string_view text) {
  if (!caps_) return;
  cursorMoved_ = false;
  // Someone else may have moved the cursor meanwhile (the shell, while the
  // program was stopped).
  if (guard_ && guard_->redrawWanted()) forgetCursor();
  // In a window too small for the screen nothing is drawn; what would be
  // is kept, for when it is large enough again.
  bool drawing = !tooSmall();
  for (char c : text) {
    bool inScreen = row_ >= 1 && row_ <= kScreenRows && column_ >= 1 && column_ <= kScreenColumns;
    if (inScreen) {
      Cell cell{static_cast<unsigned char>(c), static_cast<signed char>(fg_),
                static_cast<signed char>(bg_)};
      shown_[row_ - 1][column_ - 1] = cell;
      bool shown = drawing &&
                   !(row_ == kScreenRows && column_ == kScreenColumns && caps_->lastCellScrolls());
      // A cell the terminal shows already is not sent again.
      if (shown && !(onTerminal_[row_ - 1][column_ - 1] == cell)) drawCell(row_, column_, cell);
    }
    ++column_;
  }
  glyphs_.endLineDrawing(out_, lineDrawing_);
}

void TerminalScreen::drawCell(int row, int column, const Cell& cell) {
  placeCursor(row, column);
  applyColours(cell.fg, cell.bg);
  if (!cursorAt(row, column)) {
    out_ += caps_->moveTo(row, column);
    cursorRow_ = row;
    cursorColumn_ = column;
  }
  glyphs_.append(out_, cell.ch, lineDrawing_);
  onTerminal_[row - 1][column - 1] = cell;
  // At the margin, with wrapping off, the cursor stays in the last column.
  if (column < kScreenColumns) ++cursorColumn_;
  else forgetCursor();
}

void TerminalScreen::placeCursor(int row, int column) {
  if (cursorAt(row, column) || cursorRow_ != row || cursorColumn_ > column ||
      column - cursorColumn_ > kMostCellsToCross)
    return;
  // The cells in between, sent again as the terminal shows them, in the
  // colours it has now.
  std::string cells;
  bool lineDrawing = lineDrawing_;
  for (int c = cursorColumn_; c < column; ++c) {
    const Cell& cell = onTerminal_[row - 1][c - 1];
    if (cell.fg < 0 || cell.fg != shownFg_ || cell.bg != shownBg_) return;
    glyphs_.append(cells, cell.ch, lineDrawing);
  }
  if (cells.size() >= caps_->moveTo(row, column).size()) return;
  out_ += cells;
  lineDrawing_ = lineDrawing;
  cursorColumn_ = column;
}
void TerminalScreen::setColours(int foreground, int background) {
  fg_ = foreground;
  bg_ = background;
}

void TerminalScreen::applyColours(int foreground, int background) {
  if (foreground == shownFg_ && background == shownBg_) return;
  // Attributes off (on a terminal without colours) may end line drawing.
  glyphs_.endLineDrawing(out_, lineDrawing_);
  out_ += caps_->colours(foreground, background);
  shownFg_ = foreground;
  shownBg_ = background;
}

void TerminalScreen::setCursorVisible(bool visible) {
  if (!caps_) return;
  if (guard_) guard_->noteCursorHidden(!visible);
  out_ += visible ? caps_->cursorNormal() : caps_->cursorInvisible();
}

void TerminalScreen::clear() {
  if (!caps_) return;
  Cell blank{' ', static_cast<signed char>(fg_), static_cast<signed char>(bg_)};
  for (auto& row : shown_) row.fill(blank);
  row_ = column_ = 1;
  forgetCursor();
  if (tooSmall()) return;
  if (!larger()) {
    // Cleared cells take the current background; the cells written after
    // are sent all the same (a cleared cell is not quite a written blank).
    applyColours(fg_, bg_);
    out_ += caps_->clearScreen();
    forgetTerminalCells();
    return;
  }
  // Past the 80x25 corner the window keeps the terminal's default colours.
  out_ += caps_->attributesOff() + caps_->originalColours() + caps_->clearScreen();
  forgetShownState();
  applyColours(fg_, bg_);
  onTerminal_ = shown_;
  for (int r = 1; r <= kScreenRows; ++r) {
    int width = kScreenColumns;
    if (r == kScreenRows && caps_->lastCellScrolls()) {
      --width;
      onTerminal_[r - 1][kScreenColumns - 1] = Cell{};
    }
    out_ += caps_->moveTo(r, 1) + std::string(static_cast<std::size_t>(width), ' ');
  }
  forgetCursor();
}

void TerminalScreen::redrawAll() {
  if (!caps_ || tooSmall()) return;
  forgetTerminal();
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      const Cell& cell = shown_[r][c];
      bool skip = cell.fg < 0 || (r == kScreenRows - 1 && c == kScreenColumns - 1 &&
                                  caps_->lastCellScrolls());
      if (!skip) drawCell(r + 1, c + 1, cell);
    }
  }
  glyphs_.endLineDrawing(out_, lineDrawing_);
  if (row_ >= 1 && row_ <= kScreenRows && column_ >= 1 && column_ <= kScreenColumns &&
      !cursorAt(row_, column_)) {
    out_ += caps_->moveTo(row_, column_);
    cursorRow_ = row_;
    cursorColumn_ = column_;
  }
}

void TerminalScreen::scrollRows(int top, int bottom, int lines) {
  if (!caps_ || tooSmall() || top < 1 || bottom > kScreenRows) return;
  std::string moved = caps_->scrollRows(top, bottom, lines, windowRows_);
  int n = lines < 0 ? -lines : lines;
  // Worth it only where the move is fewer bytes than the rows it keeps (a
  // description whose moves are padded, or that moves one row at a time).
  std::size_t kept = static_cast<std::size_t>(bottom - top + 1 - n) * kScreenColumns;
  if (moved.empty() || moved.size() >= kept) return;
  // The rows that come in are blank in the default colours, as the window
  // is past the corner.
  out_ += caps_->attributesOff() + caps_->originalColours() + moved;
  forgetShownState();
  forgetCursor();
  if (caps_->scrollsWithRegion()) regionUsed_ = true;
  if (lines > 0) {
    for (int r = top; r <= bottom - n; ++r) onTerminal_[r - 1] = onTerminal_[r - 1 + n];
    for (int r = bottom - n + 1; r <= bottom; ++r) onTerminal_[r - 1].fill(Cell{});
  } else {
    for (int r = bottom; r >= top + n; --r) onTerminal_[r - 1] = onTerminal_[r - 1 - n];
    for (int r = top; r < top + n; ++r) onTerminal_[r - 1].fill(Cell{});
  }
}

void TerminalScreen::bell() {
  if (!caps_) return;
  out_ += caps_->bell();
  flush();
}

void TerminalScreen::tone(int hertz, int milliseconds) {
  if (!caps_) return;
  if (caps_->linuxConsole()) {
    // Pitch and length of the console bell, then back to its defaults.
    out_ += "\x1b[10;" + std::to_string(hertz) + "]\x1b[11;" + std::to_string(milliseconds) +
            "]\a\x1b[10]\x1b[11]";
    flush();
    return;
  }
  bell();
}

void TerminalScreen::plainLine(std::string_view line) {
  if (caps_) return;
  if (plainOnTerminal_)
    out_ += shownOnTerminal(line, glyphs_);
  else
    out_.append(line);
  out_.push_back('\n');
}

void TerminalScreen::plainMessage(std::string_view line) {
  if (caps_) return;
  std::string text = diagnosticsFor(STDERR_FILENO, visibleControls(line));
  text.push_back('\n');
  writeAll(STDERR_FILENO, text, policy_);
}

void TerminalScreen::flush() {
  if (guard_) {
    bool resized = guard_->takeResized();
    bool retaken = guard_->takeRedrawWanted();
    if (caps_ && resized) readWindowSize();
    if (caps_ && (resized || repaintPending_)) {
      repaint();
    } else if (caps_ && retaken) {
      if (tooSmall())
        repaint();
      else
        redrawAll();
    }
  } else if (caps_ && repaintPending_) {
    repaint();
  }
  repaintPending_ = false;
  // A cursor moved since the last write is put in its place too, so that a
  // visible cursor stands where it was sent.
  if (caps_ && !tooSmall() && cursorMoved_ && !cursorAt(row_, column_) && row_ >= 1 &&
      row_ <= kScreenRows && column_ >= 1 && column_ <= kScreenColumns) {
    out_ += caps_->moveTo(row_, column_);
    cursorRow_ = row_;
    cursorColumn_ = column_;
  }
  cursorMoved_ = false;
  if (out_.empty()) return;
  int err = writeAll(fd_, out_, policy_);
  out_.clear();
  // Some of it may not have reached the terminal (a stalled connection):
  // what it shows is not known, so the next flush draws all of it again.
  if (err != 0 && caps_) repaintPending_ = true;
  // A drawn screen's failures are not the run's (see policy_). The
  // lines of the screen document: a failed write loses them, which is the
  // run's failure like any other write.
  if (err != 0 && !caps_) raiseErrno(err, "standard output");
}

}  // namespace willasm::platform
