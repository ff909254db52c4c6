#include "platform/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

namespace willasm::platform {

namespace {

// Writes all of data to fd; gives up on a failure other than EINTR (a
// terminal that went away has no one left to show anything to).
void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// ---- The guard. Plain data only, so that the signal handlers can use it.

struct Guard {
  int inFd = -1;
  bool haveTermios = false;
  termios saved{};
  termios raw{};
  int outFd = -1;
  char restore[256] = {};
  std::size_t restoreLength = 0;
  char reclaim[64] = {};
  std::size_t reclaimLength = 0;
  volatile std::sig_atomic_t held = 0;  // the terminal is changed now
};

Guard gGuard;
bool gAtExitInstalled = false;

const int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE,
                             SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};

// Async-signal-safe: write and tcsetattr only.
void restoreTerminal(int when) {
  if (!gGuard.held) return;
  gGuard.held = 0;
  if (gGuard.outFd >= 0) writeAll(gGuard.outFd, gGuard.restore, gGuard.restoreLength);
  if (gGuard.haveTermios) ::tcsetattr(gGuard.inFd, when, &gGuard.saved);
}

void restoreAtExit() { restoreTerminal(TCSADRAIN); }

void onFatalSignal(int sig) {
  restoreTerminal(TCSANOW);
  // The handler was reset to the default on entry; the signal, blocked
  // while this runs, ends the program as it would have without us.
  ::raise(sig);
}

void takeTerminal() {
  if (gGuard.haveTermios) ::tcsetattr(gGuard.inFd, TCSADRAIN, &gGuard.raw);
  if (gGuard.outFd >= 0) writeAll(gGuard.outFd, gGuard.reclaim, gGuard.reclaimLength);
  gGuard.held = 1;
}

void copyInto(char* dst, std::size_t capacity, std::size_t& length, const std::string& s) {
  length = s.size() < capacity ? s.size() : capacity;
  std::memcpy(dst, s.data(), length);
}

void installGuard(int inFd, int outFd, const TerminalCaps* caps) {
  Guard& g = gGuard;
  g.held = 0;
  g.inFd = inFd;
  g.haveTermios = inFd >= 0 && ::tcgetattr(inFd, &g.saved) == 0;
  if (g.haveTermios) {
    g.raw = g.saved;
    // Single key presses without echo; Ctrl-C, Ctrl-S and Enter come as the
    // bytes they are. Output processing stays as it was, so that a plain
    // line written to standard error still starts at the left.
    g.raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    g.raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    g.raw.c_cc[VMIN] = 1;
    g.raw.c_cc[VTIME] = 0;
  }
  g.outFd = caps ? outFd : -1;
  if (caps) {
    copyInto(g.restore, sizeof g.restore, g.restoreLength,
             caps->attributesOff() + caps->originalColours() + caps->cursorNormal() +
                 caps->autoMarginOn());
    copyInto(g.reclaim, sizeof g.reclaim, g.reclaimLength, caps->autoMarginOff());
  }
  if (!gAtExitInstalled) {
    std::atexit(restoreAtExit);
    gAtExitInstalled = true;
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onFatalSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  for (int sig : kFatalSignals) {
    struct sigaction old;
    // A signal the parent set to be ignored stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
  takeTerminal();
}

bool namesUtf8(const char* value) {
  std::string v(value);
  for (char& c : v)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
}

}  // namespace

void appendGlyph(std::string& out, unsigned char byte, bool utf8) {
  if (utf8) {
    appendCp437AsUtf8(out, byte);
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

// ---- TerminalScreen

TerminalScreen::TerminalScreen(int fd, const TerminalCaps* caps, bool utf8)
    : fd_(fd), caps_(caps), utf8_(utf8) {}

TerminalScreen::~TerminalScreen() { flush(); }

void TerminalScreen::moveCursor(int row, int column) {
  row_ = row;
  column_ = column;
  addressed_ = false;
  cursorMoved_ = true;
}

void TerminalScreen::write(std::string_view text) {
  if (!caps_) return;
  cursorMoved_ = false;
  applyColours();
  for (char c : text) {
    bool shown = row_ >= 1 && row_ <= kScreenRows && column_ >= 1 && column_ <= kScreenColumns &&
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
  out_ += visible ? caps_->cursorNormal() : caps_->cursorInvisible();
}

void TerminalScreen::clear() {
  if (!caps_) return;
  // Cleared cells take the current background.
  applyColours();
  out_ += caps_->clearScreen();
  row_ = column_ = 1;
  addressed_ = false;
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
  std::string text(line);
  text.push_back('\n');
  writeAll(STDERR_FILENO, text.data(), text.size());
}

void TerminalScreen::flush() {
  // A cursor moved since the last write is put in its place too, so that a
  // visible cursor stands where it was sent.
  if (caps_ && cursorMoved_ && !addressed_ && row_ >= 1 && row_ <= kScreenRows &&
      column_ >= 1 && column_ <= kScreenColumns) {
    out_ += caps_->moveTo(row_, column_);
    addressed_ = true;
  }
  cursorMoved_ = false;
  if (out_.empty()) return;
  writeAll(fd_, out_.data(), out_.size());
  out_.clear();
}

// ---- TerminalKeyboard

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(10);
}

TerminalKeyboard::TerminalKeyboard(int fd, bool isTerminal, KeyDecoder decoder)
    : fd_(fd), terminal_(isTerminal), decoder_(std::move(decoder)) {}

int TerminalKeyboard::msLeftForSequence() const {
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastByte_);
  long left = kEscapeDelayMs - static_cast<long>(waited.count());
  return left > 0 ? static_cast<int>(left) : 0;
}

bool TerminalKeyboard::readInput(int waitMs) {
  if (ended_) return false;
  pollfd p{fd_, POLLIN, 0};
  int ready = ::poll(&p, 1, waitMs);
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return false;
  char buf[256];
  ssize_t n = ::read(fd_, buf, sizeof buf);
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
  while (readInput(0)) {
  }
  if (decoder_.waiting() && (ended_ || msLeftForSequence() == 0)) decoder_.timeout();
}

int TerminalKeyboard::readKey() {
  for (;;) {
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
  // Called between any two steps of the run: the clock is read only every
  // so many calls, and the input looked at only every kPollInterval.
  if (decoder_.interruptArmed() && !ended_ && (++callsSinceClock_ & 63) == 1) {
    auto now = Clock::now();
    if (now - lastPoll_ >= kPollInterval) {
      lastPoll_ = now;
      drainInput();
    }
  }
  return decoder_.takeInterrupt();
}

// ---- TerminalSession

TerminalSession::TerminalSession(int inFd, int outFd) {
  bool keysFromTerminal = ::isatty(inFd) == 1;
  bool drawing = ::isatty(outFd) == 1;
  KeyDecoder decoder;
  if (drawing || keysFromTerminal) {
    caps_ = std::make_unique<TerminalCaps>(TerminalCaps::lookUp(drawing ? outFd : inFd));
    for (const auto& k : caps_->keySequences()) decoder.addSequence(k.first, k.second);
  }
  screen_ = std::make_unique<TerminalScreen>(outFd, drawing ? caps_.get() : nullptr,
                                             environmentIsUtf8());
  keyboard_ = std::make_unique<TerminalKeyboard>(inFd, keysFromTerminal, std::move(decoder));
  installGuard(keysFromTerminal ? inFd : -1, outFd, drawing ? caps_.get() : nullptr);
}

TerminalSession::~TerminalSession() { release(); }

void TerminalSession::release() {
  screen_->flush();
  restoreTerminal(TCSADRAIN);
}

void TerminalSession::reclaim() {
  if (gGuard.held) return;
  takeTerminal();
  screen_->forgetShownState();
}

}  // namespace willasm::platform
