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

bool namesUtf8(const char* value) {
  std::string v = lowerAscii(value);
  return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
}

}  // namespace

void appendGlyph(std::string& out, unsigned char byte, bool utf8) {
  if (utf8) {
    appendCp437AsUtf8(out, byte);
    return;
  }
  if (byte >= 128 && byte < 160) {
    // C1 control codes on such a terminal: the letters the PC shows there,
    // without their accents.
    static const char kC1LookAlikes[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPf";
    out.push_back(kC1LookAlikes[byte - 128]);
    return;
  }
  if (byte >= 32 && byte != 127) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  switch (byte) {
    case 0: out.push_back(' '); break;
    case 16: case 26: out.push_back('>'); break;
    case 17: case 27: out.push_back('<'); break;
    case 24: case 30: out.push_back('^'); break;
    case 25: case 31: out.push_back('v'); break;
    case 7: case 9: out.push_back('o'); break;
    default: out.push_back('?'); break;
  }
}

bool environmentIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return namesUtf8(v);
  }
  return false;
}

TerminalScreen::TerminalScreen(int fd, const TerminalCaps* caps, bool utf8, TerminalGuard* guard)
    : fd_(fd), caps_(caps), utf8_(utf8), guard_(guard) {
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

void TerminalScreen::repaint() {
  out_ += caps_->attributesOff() + caps_->originalColours() + caps_->clearScreen();
  forgetShownState();
  addressed_ = false;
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
  addressed_ = false;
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
  addressed_ = false;
  cursorMoved_ = true;
}

void TerminalScreen::write(std::string_view text) {
  if (!caps_) return;
  cursorMoved_ = false;
  // In a window too small for the screen nothing is drawn; what would be
  // is kept, for when it is large enough again.
  bool drawing = !tooSmall();
  if (drawing) applyColours();
  for (char c : text) {
    bool inScreen = row_ >= 1 && row_ <= kScreenRows && column_ >= 1 && column_ <= kScreenColumns;
    if (inScreen)
      shown_[row_ - 1][column_ - 1] = Cell{static_cast<unsigned char>(c),
                                           static_cast<signed char>(fg_),
                                           static_cast<signed char>(bg_)};
    bool shown = drawing && inScreen &&
                 !(row_ == kScreenRows && column_ == kScreenColumns && caps_->lastCellScrolls());
    if (shown) {
      if (!addressed_) {
        out_ += caps_->moveTo(row_, column_);
        addressed_ = true;
      }
      appendGlyph(out_, static_cast<unsigned char>(c), utf8_);
    } else {
      addressed_ = false;
    }
    ++column_;
  }
  // Past the margin the terminal's cursor is no longer where ours is.
  if (column_ > kScreenColumns) addressed_ = false;
}

void TerminalScreen::setColours(int foreground, int background) {
  fg_ = foreground;
  bg_ = background;
}

void TerminalScreen::applyColours() {
  if (fg_ == shownFg_ && bg_ == shownBg_) return;
  out_ += caps_->colours(fg_, bg_);
  shownFg_ = fg_;
  shownBg_ = bg_;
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
  addressed_ = false;
  if (tooSmall()) return;
  if (!larger()) {
    // Cleared cells take the current background.
    applyColours();
    out_ += caps_->clearScreen();
    return;
  }
  // Past the 80x25 corner the window keeps the terminal's default colours.
  out_ += caps_->attributesOff() + caps_->originalColours() + caps_->clearScreen();
  forgetShownState();
  applyColours();
  for (int r = 1; r <= kScreenRows; ++r) {
    int width = r == kScreenRows && caps_->lastCellScrolls() ? kScreenColumns - 1 : kScreenColumns;
    out_ += caps_->moveTo(r, 1) + std::string(static_cast<std::size_t>(width), ' ');
  }
}

void TerminalScreen::redrawAll() {
  if (!caps_ || tooSmall()) return;
  int fg = fg_, bg = bg_;
  forgetShownState();
  for (int r = 0; r < kScreenRows; ++r) {
    bool placed = false;
    for (int c = 0; c < kScreenColumns; ++c) {
      const Cell& cell = shown_[r][c];
      bool skip = cell.fg < 0 || (r == kScreenRows - 1 && c == kScreenColumns - 1 &&
                                  caps_->lastCellScrolls());
      if (skip) {
        placed = false;
        continue;
      }
      if (!placed) out_ += caps_->moveTo(r + 1, c + 1);
      placed = true;
      fg_ = cell.fg;
      bg_ = cell.bg;
      applyColours();
      appendGlyph(out_, cell.ch, utf8_);
    }
  }
  fg_ = fg;
  bg_ = bg;
  addressed_ = false;
  if (row_ >= 1 && row_ <= kScreenRows && column_ >= 1 && column_ <= kScreenColumns) {
    out_ += caps_->moveTo(row_, column_);
    addressed_ = true;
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
    out_ += shownOnTerminal(line, utf8_);
  else
    out_.append(line);
  out_.push_back('\n');
}

void TerminalScreen::plainMessage(std::string_view line) {
  if (caps_) return;
  std::string text = visibleControls(line);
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
  if (caps_ && !tooSmall() && cursorMoved_ && !addressed_ && row_ >= 1 && row_ <= kScreenRows &&
      column_ >= 1 && column_ <= kScreenColumns) {
    out_ += caps_->moveTo(row_, column_);
    addressed_ = true;
  }
  cursorMoved_ = false;
  if (out_.empty()) return;
  int err = writeAll(fd_, out_, policy_);
  out_.clear();
  // A drawn screen's failures are not the run's (see policy_). The
  // lines of the screen document: a failed write loses them, which is the
  // run's failure like any other write.
  if (err != 0 && !caps_) raiseErrno(err, "standard output");
}

}  // namespace willasm::platform
