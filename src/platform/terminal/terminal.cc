#include "platform/terminal/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/diagnostic_lines.h"
#include "platform/files/errno_to_error_number.h"
#include "platform/files/write_all.h"
#include "platform/terminal/is_terminal.h"

namespace willasm::platform {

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

// ---- TerminalScreen

TerminalScreen::TerminalScreen(int fd, const TerminalCaps* caps, bool utf8, TerminalGuard* guard)
    : fd_(fd), caps_(caps), utf8_(utf8), guard_(guard) {
  policy_.noProgressLimit = deviceNoProgressLimit();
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

// ---- TerminalKeyboard

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(10);
}

TerminalKeyboard::TerminalKeyboard(int fd, bool isTerminal, KeyDecoder decoder,
                                   const TerminalGuard* guard)
    : fd_(fd), terminal_(isTerminal), decoder_(std::move(decoder)), guard_(guard) {}

int TerminalKeyboard::msLeftForSequence() const {
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastByte_);
  long left = kEscapeDelayMs - static_cast<long>(waited.count());
  return left > 0 ? static_cast<int>(left) : 0;
}

bool TerminalKeyboard::readInput(int waitMs) {
  if (ended_) return false;
  // A scripted input is read no further than the queue has room: nothing
  // of it is lost and an endless one costs nothing. A terminal's type-ahead
  // beyond the queue is dropped.
  char buf[256];
  std::size_t want = terminal_ ? sizeof buf : std::min(sizeof buf, decoder_.room());
  if (want == 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int ready = ::poll(&p, 1, waitMs);
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return false;
  ssize_t n = ::read(fd_, buf, want);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return true;
    ended_ = true;  // the terminal went away
    return false;
  }
  if (n == 0) {
    ended_ = true;
    return false;
  }
  lastByte_ = Clock::now();
  decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  return true;
}

void TerminalKeyboard::drainInput() {
  // Bounded: an input that never ends (a flood of type-ahead) is not read
  // to its end.
  for (int reads = 0; reads < 16 && readInput(0); ++reads) {
  }
  if (decoder_.waiting() && (ended_ || msLeftForSequence() == 0)) decoder_.timeout();
}

int TerminalKeyboard::readKey() {
  for (;;) {
    if (guard_ && guard_->redrawWanted() && resume_) resume_();
    if (decoder_.hasKey()) return decoder_.nextKey();
    if (ended_) {
      decoder_.timeout();
      if (decoder_.hasKey()) continue;
      return keys::kInputEnded;
    }
    if (decoder_.waiting()) {
      if (!readInput(msLeftForSequence()) && !ended_) decoder_.timeout();
    } else {
      readInput(-1);
    }
  }
}

void TerminalKeyboard::flush() {
  if (!terminal_) return;
  drainInput();
  // A sequence that has begun is waited for, so that its tail is not taken
  // for keys of its own.
  while (decoder_.waiting() && !ended_) {
    if (!readInput(msLeftForSequence()) && !ended_) decoder_.timeout();
  }
  decoder_.dropKeys();
}

bool TerminalKeyboard::takeInterrupt() {
  // Called between any two steps of the run, and about every 20 ms while a
  // printer takes its time: the coarse clock costs next to nothing, and the
  // input is looked at only every kPollInterval.
  if (decoder_.interruptArmed() && !ended_) {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    long long ms = static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    if (ms - lastPollMs_ >= kPollInterval.count()) {
      lastPollMs_ = ms;
      drainInput();
    }
  }
  return decoder_.takeInterrupt();
}

// ---- TerminalSession

TerminalSession::TerminalSession(int inFd, int outFd) {
  bool keysFromTerminal = isTerminal(inFd);
  bool outputIsTerminal = isTerminal(outFd);
  KeyDecoder decoder;
  if (outputIsTerminal || keysFromTerminal) {
    caps_ = std::make_unique<TerminalCaps>(TerminalCaps::lookUp(outputIsTerminal ? outFd : inFd));
    for (const auto& k : caps_->keySequences()) decoder.addSequence(k.first, k.second);
  }
  // A terminal that cannot put the cursor anywhere cannot show the screen:
  // it gets the plain lines of no terminal.
  bool drawing = outputIsTerminal && caps_->canAddressCursor();
  guard_ = std::make_unique<TerminalGuard>();
  screen_ = std::make_unique<TerminalScreen>(outFd, drawing ? caps_.get() : nullptr,
                                             environmentIsUtf8(), guard_.get());
  keyboard_ = std::make_unique<TerminalKeyboard>(inFd, keysFromTerminal, std::move(decoder),
                                                 guard_.get());
  keyboard_->setResumeHook([screen = screen_.get()] { screen->flush(); });
  guard_->install(keysFromTerminal ? inFd : -1, outFd, drawing ? caps_.get() : nullptr);
}

TerminalSession::~TerminalSession() { release(); }

void TerminalSession::release() {
  try {
    screen_->flush();
  } catch (const std::exception&) {
    // The terminal is given back all the same.
  }
  guard_->giveBack();
}

void TerminalSession::reclaim() {
  if (guard_->held()) return;
  guard_->takeAgain();
  screen_->forgetShownState();
}

}  // namespace willasm::platform
