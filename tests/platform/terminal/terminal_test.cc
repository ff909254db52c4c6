// The real terminal screen, keyboard and guard, on sockets, pipes and
// pseudo-terminals instead of the user's terminal.
#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures.h"
#include "support/pseudo_terminal.h"

namespace willasm::platform {
namespace {

using test::PseudoTerminal;
using test::ScopedEnvironment;

// A socket that keeps the bounds of each write: one message per write.
class MessageSink {
 public:
  // SOCK_SEQPACKET keeps record bounds, which a stream socket would not. Writer and reader are the
  // same thread, so a write that found the buffer full would block for good; the 1 MiB sizes asked
  // for below are meant to leave ample room.
  MessageSink() {
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_) != 0) ADD_FAILURE() << "socketpair";
    int size = 1 << 20;
    ::setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(fds_[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  ~MessageSink() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int fd() const { return fds_[0]; }
  // The writes that arrived since the last call.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    // As large as the buffers asked for: what recv cannot fit of a SEQPACKET record is lost.
    std::string buf(1 << 20, '\0');
    for (;;) {
      ssize_t n = ::recv(fds_[1], buf.data(), buf.size(), MSG_DONTWAIT);
      if (n <= 0) break;
      out.emplace_back(buf.data(), static_cast<std::size_t>(n));
    }
    return out;
  }
  std::string all() {
    std::string s;
    for (const auto& m : take()) s += m;
    return s;
  }

 private:
  int fds_[2] = {-1, -1};
};

// The glyphs of a terminal outside a UTF-8 locale, without line drawing.
GlyphTable ascii() { return GlyphTable("ANSI_X3.4-1968", nullptr); }

TEST(Utf8Locale, FirstSetVariableDecides) {
  struct Env {
    const char *all, *ctype, *lang;
    bool utf8;
  };
  const Env cases[] = {
      {"", "", "en_US.UTF-8", true},
      {"", "C.utf8", "", true},
      {"C", "", "en_US.UTF-8", false},
      {"", "", "", false},
  };
  for (const Env& e : cases) {
    // LC_ALL is asked first, then LC_CTYPE, then LANG, and an empty value counts as unset: in the
    // third row "C" in LC_ALL settles it and the UTF-8 LANG is not reached.
    ScopedEnvironment all("LC_ALL", e.all), ctype("LC_CTYPE", e.ctype), lang("LANG", e.lang);
    EXPECT_EQ(environmentIsUtf8(), e.utf8) << e.all << "/" << e.ctype << "/" << e.lang;
  }
}

TEST(TerminalCaps, UnknownTypeFallsBackToVtSequences) {
  TerminalCaps c = TerminalCaps::forType("no-such-terminal-type", -1);
  EXPECT_FALSE(c.fromTerminfo());
  EXPECT_EQ(c.moveTo(25, 80), "\x1b[25;80H");
  // Foreground is 30 plus the ANSI colour number and background 40 plus it: light grey 7 and blue
  // 4 give 37;44.
  EXPECT_EQ(c.colours(kLightGrey, kBlue), "\x1b[37;44m");
  EXPECT_EQ(c.colours(kBlack, kCyan), "\x1b[30;46m");
  EXPECT_EQ(c.colours(kRed, kLightGrey), "\x1b[31;47m");
  EXPECT_EQ(c.autoMarginOff(), "\x1b[?7l");
}

TEST(TerminalCaps, ReadsTheTerminalDescription) {
  TerminalCaps x = TerminalCaps::forType("xterm", -1);
  // The checks below need the xterm description installed, so a missing one stops the test here.
  ASSERT_TRUE(x.fromTerminfo());
  EXPECT_EQ(x.moveTo(7, 11), "\x1b[7;11H");
  EXPECT_EQ(x.autoMarginOff(), "\x1b[?7l");
  EXPECT_EQ(x.autoMarginOn(), "\x1b[?7h");
  EXPECT_FALSE(x.lastCellScrolls());
  bool f10 = false;
  for (const auto& k : x.keySequences()) f10 = f10 || (k.first == "\x1b[21~" && k.second == keys::kF10);
  EXPECT_TRUE(f10);
  // Wraps at once and cannot be told not to: the last cell would scroll.
  EXPECT_TRUE(TerminalCaps::forType("ansi", -1).lastCellScrolls());
  EXPECT_TRUE(TerminalCaps::forType("linux", -1).linuxConsole());
}

// A description whose cursor, colour or row-moving capability takes a
// parameter as a text would read memory at the number given: such a
// capability is not used, the plain sequence (or the one without a count,
// repeated) is. One that takes numbers is used as written.
TEST(TerminalCaps, ACapabilityThatTakesATextIsNotUsed) {
  if (std::system("command -v tic > /dev/null") != 0) GTEST_SKIP() << "no tic to compile them";
  struct Row {
    const char* cap;
    bool used;
  } rows[] = {{"%p1%s", false},          {"%p1%:-5s", false},   {"%p1%l%d", false},
              {"%p1%p2%+%s", false},     {"%p1%d%p2%s", false}, {"\\E[%i%p1%d;%p2%df", true},
              {"%p1%Ps%gs%d;%p2%dH", true}};
  test::ScratchDir dir;
  std::string source;
  // "crafted": lines moved by insert and delete; "region": by a scroll
  // region, the region itself sound.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::string cap = rows[i].cap;
    source += "crafted" + std::to_string(i) + "|a crafted description,\n\tcup=" + cap +
              ", setaf=" + cap + ", setab=" + cap + ", colors#8, il=" + cap + ", dl=" + cap +
              ", il1=\\E[L, dl1=\\E[M, csr=" + cap + ",\n";
    source += "region" + std::to_string(i) + "|a crafted description,\n\tcup=\\E[%i%p1%d;%p2%dH, " +
              "csr=\\E[%i%p1%d;%p2%dr, ind=\\n, ri=\\EM, indn=" + cap + ", rin=" + cap + ",\n";
  }
  dir.write("crafted.src", source);
  ASSERT_EQ(std::system(("tic -o " + dir.path() + " " + dir.path() + "/crafted.src 2>/dev/null")
                            .c_str()),
            0);
  ScopedEnvironment terminfo("TERMINFO", dir.path().c_str());
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].cap);
    TerminalCaps c = TerminalCaps::forType(("crafted" + std::to_string(i)).c_str(), -1);
    ASSERT_TRUE(c.fromTerminfo());
    TerminalCaps r = TerminalCaps::forType(("region" + std::to_string(i)).c_str(), -1);
    ASSERT_TRUE(r.fromTerminfo());
    const std::string regionMoved = "\x1b[1;25r\x1b[25;1H\n\n\n\x1b[1;25r";
    if (rows[i].used) {
      EXPECT_NE(c.moveTo(3, 5), "\x1b[3;5H");
      EXPECT_EQ(c.scrollRows(1, 25, 3, 25).find("\x1b[M"), std::string::npos);
      EXPECT_NE(c.wholeWindowRegion(25), "");
      EXPECT_NE(r.scrollRows(1, 25, 3, 25), regionMoved);
    } else {
      EXPECT_EQ(c.moveTo(3, 5), "\x1b[3;5H");
      EXPECT_EQ(c.colours(kBlack, kLightGrey), "\x1b[30;47m");
      EXPECT_EQ(c.scrollRows(1, 25, 3, 25), "\x1b[1;1H\x1b[M\x1b[M\x1b[M");
      EXPECT_EQ(c.wholeWindowRegion(25), "");
      EXPECT_EQ(r.scrollRows(1, 25, 3, 25), regionMoved);
      EXPECT_EQ(r.scrollRows(1, 25, -2, 25), "\x1b[1;25r\x1b[1;1H\x1bM\x1bM\x1b[1;25r");
    }
  }
}

TEST(TerminalScreen, OneWritePerFlushAndNothingPastColumn80) {
  MessageSink sink;
  TerminalCaps caps = TerminalCaps::vtFallback();
  TerminalScreen s(sink.fd(), &caps, GlyphTable::utf8());
  s.setColours(kLightGrey, kBlue);
  s.moveCursor(3, 78);
  s.write("abcdef");
  s.write("gh");  // still past the margin
  s.moveCursor(7, 11);
  s.write("\xb1\xb1");
  EXPECT_TRUE(sink.take().empty()) << "nothing is sent before the flush";
  s.flush();
  auto messages = sink.take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "\x1b[37;44m\x1b[3;78Habc\x1b[7;11H\u2592\u2592");
  s.flush();
  EXPECT_TRUE(sink.take().empty()) << "an empty flush writes nothing";
}

TEST(TerminalScreen, ColoursAreSentOnlyWhenTheyChange) {
  MessageSink sink;
  TerminalCaps caps = TerminalCaps::vtFallback();
  TerminalScreen s(sink.fd(), &caps, ascii());
  s.setColours(kBlack, kLightGrey);
  s.moveCursor(1, 1);
  s.write("a");
  s.setColours(kBlack, kLightGrey);
  s.write("b");
  s.setColours(kRed, kLightGrey);
  s.setColours(kBlack, kLightGrey);  // set and set back: nothing to send
  s.write("c");
  s.forgetShownState();
  s.write("d");
  s.flush();
  EXPECT_EQ(sink.all(), "\x1b[30;47m\x1b[1;1Habc\x1b[30;47md");
}

TEST(TerminalScreen, BottomRightCellIsLeftOutWhereItWouldScroll) {
  MessageSink sink;
  TerminalCaps ansi = TerminalCaps::forType("ansi", -1);
  TerminalScreen s(sink.fd(), &ansi, ascii());
  s.moveCursor(25, 79);
  s.write("yz");
  s.moveCursor(24, 79);
  s.write("yz");
  s.flush();
  std::string out = sink.all();
  EXPECT_NE(out.find("\x1b[25;79Hy"), std::string::npos) << out;
  EXPECT_EQ(out.find("yz\x1b[24"), std::string::npos) << "z must not reach row 25 column 80";
  EXPECT_NE(out.find("\x1b[24;79Hyz"), std::string::npos) << out;
}

// Without a screen the prompts go to standard error as lines; where that is
// a terminal outside a UTF-8 locale, their bytes come as the screen would
// show them (a problem word from the case, here), elsewhere as they are.
TEST(TerminalScreen, PlainMessagesOnATerminalInTheCLocale) {
  ScopedEnvironment locale("LC_ALL", "C");
  const std::string words = "Marg\xa4r\xe1t \xda\xc4\xb1";
  PseudoTerminal t;
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  int savedStderr = ::dup(STDERR_FILENO);
  for (int to : {t.slave(), pipeFds[1]}) {
    ::dup2(to, STDERR_FILENO);
    TerminalScreen s(t.slave(), nullptr, ascii());
    s.plainMessage(words);
  }
  ::dup2(savedStderr, STDERR_FILENO);
  ::close(savedStderr);
  ::close(pipeFds[1]);
  EXPECT_EQ(t.output(), "MargnrBt +-#\r\n");
  char piped[64];
  ssize_t n = ::read(pipeFds[0], piped, sizeof piped);
  ::close(pipeFds[0]);
  EXPECT_EQ(std::string(piped, n > 0 ? n : 0), words + "\n");
}

TEST(TerminalScreen, WithoutATerminalOnlyPlainLinesAreWritten) {
  MessageSink sink;
  TerminalScreen s(sink.fd(), nullptr, GlyphTable::utf8());
  EXPECT_FALSE(s.drawn());
  s.setCursorVisible(false);
  s.clear();
  s.setColours(kLightGrey, kBlue);
  s.moveCursor(7, 11);
  s.write("\xb1\xb1");
  s.bell();
  s.tone(450, 275);
  s.plainLine("Will of \xb1");
  s.plainLine("");
  s.flush();
  EXPECT_EQ(sink.all(), "Will of \xb1\n\n") << "bytes unchanged, no escape sequence";
}

// Where the screen cannot be drawn but a person reads the plain lines on a
// terminal (TERM=dumb), the bytes of the case data are shown as the screen
// shows them, never acted on: no window title, clipboard or clearing.
TEST(TerminalScreen, PlainLinesOnATerminalShowTheirControlBytes) {
  const std::string line = "a\x1b]0;title\a b\x1b]52;c;eA==\a c\x1b[2J d\x9b" "2J \xb1";
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "not UTF-8");
    PseudoTerminal t;
    GlyphTable glyphs = utf8 ? GlyphTable::utf8() : ascii();
    TerminalScreen s(t.slave(), nullptr, glyphs);
    s.plainLine(line);
    s.flush();
    std::string out = t.output();
    EXPECT_EQ(out, glyphs.shown(line) + "\r\n");
    EXPECT_EQ(out.find_first_of("\x1b\a"), std::string::npos);
  }
}

TEST(TerminalScreen, LinuxConsoleToneSetsAndRestoresTheBell) {
  MessageSink sink;
  TerminalCaps linux = TerminalCaps::forType("linux", -1);
  TerminalScreen s(sink.fd(), &linux, ascii());
  s.tone(450, 275);
  EXPECT_EQ(sink.all(), "\x1b[10;450]\x1b[11;275]\a\x1b[10]\x1b[11]");
  TerminalCaps vt = TerminalCaps::vtFallback();
  TerminalScreen other(sink.fd(), &vt, ascii());
  other.tone(450, 275);
  EXPECT_EQ(sink.all(), "\a");
}

TEST(TerminalScreen, ACursorMovedWithoutAWriteIsPlacedAtTheFlush) {
  MessageSink sink;
  TerminalCaps vt = TerminalCaps::vtFallback();
  TerminalScreen s(sink.fd(), &vt, ascii());
  s.moveCursor(22, 36);
  s.setCursorVisible(true);
  s.flush();
  EXPECT_EQ(sink.all(), vt.cursorNormal() + vt.moveTo(22, 36));
  s.flush();
  EXPECT_EQ(sink.all(), "") << "placed once";
}

// Cells the terminal shows already are not sent again; a short run of
// them is crossed by sending them rather than moving the cursor.
TEST(TerminalScreen, SendsOnlyTheCellsThatChange) {
  MessageSink sink;
  TerminalCaps vt = TerminalCaps::vtFallback();
  TerminalScreen s(sink.fd(), &vt, ascii());
  s.setColours(kLightGrey, kBlue);
  s.moveCursor(3, 1);
  s.write("the same words here, then the rest of the row");
  s.flush();
  sink.all();
  s.moveCursor(3, 1);
  s.write("the same wards here, then the rest of the ROW");
  s.moveCursor(3, 1);
  s.write("the same wards here");  // nothing new
  s.flush();
  // "wo" -> "wa" and "row" -> "ROW": the first changed cell reached by a
  // move, the second by one.
  EXPECT_EQ(sink.all(), "\x1b[3;11Ha\x1b[3;43HROW");
  s.moveCursor(3, 1);
  s.write("the same wards hare, than the rest of the ROW");
  s.flush();
  EXPECT_EQ(sink.all(), "\x1b[3;17Hare, tha") << "six cells crossed by sending them";
  s.setColours(kBlack, kLightGrey);
  s.moveCursor(3, 1);
  s.write("the");
  s.flush();
  EXPECT_EQ(sink.all(), "\x1b[30;47m\x1b[3;1Hthe") << "a colour change is a change";
  // Taken again after someone else had the terminal: everything is sent.
  s.forgetTerminal();
  s.moveCursor(3, 1);
  s.write("the");
  s.flush();
  EXPECT_EQ(sink.all(), "\x1b[30;47m\x1b[3;1Hthe");
}

// A flush the terminal did not take whole (a connection stalled past the
// device time-out) leaves what it shows unknown: the next flush draws the
// whole screen again, not only the cells that changed since.
TEST(TerminalScreen, AFailedFlushIsFollowedByAWholeDrawing) {
  ScopedEnvironment limit("WILLASM_DEVICE_TIMEOUT_MS", "20");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  // A full pipe takes nothing more until it is read.
  std::string filler(65536, 'x');
  while (::write(fds[1], filler.data(), filler.size()) > 0) {
  }
  auto drain = [&] {
    std::string got;
    char buf[4096];
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
    return got;
  };
  TerminalCaps vt = TerminalCaps::vtFallback();
  {
    TerminalScreen s(fds[1], &vt, ascii());
    s.setColours(kLightGrey, kBlue);
    s.moveCursor(3, 1);
    s.write("first row");
    s.flush();  // lost in the stall
    drain();
    s.moveCursor(4, 1);
    s.write("second row");
    s.flush();
    std::string sent = drain();
    EXPECT_NE(sent.find(vt.clearScreen()), std::string::npos) << sent;
    EXPECT_NE(sent.find("\x1b[3;1Hfirst row"), std::string::npos) << sent;
    EXPECT_NE(sent.find("\x1b[4;1Hsecond row"), std::string::npos) << sent;
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

// Moving rows: insert and delete line where the description has them (the
// rows below the ones moved put back where they were), else a scroll region
// set back to the whole window; nothing where neither.
TEST(TerminalCaps, RowsAreMovedAsTheDescriptionAllows) {
  TerminalCaps xterm = TerminalCaps::forType("xterm", -1);
  TerminalCaps vt100 = TerminalCaps::forType("vt100", -1);
  TerminalCaps unknown = TerminalCaps::vtFallback();
  struct Case {
    const TerminalCaps* caps;
    int top, bottom, lines, windowRows;
    std::string sent;
  };
  const Case cases[] = {
      {&xterm, 2, 25, 1, 25, "\x1b[2;1H\x1b[M"},
      {&xterm, 2, 25, -1, 25, "\x1b[2;1H\x1b[L"},
      {&xterm, 2, 25, 3, 40, "\x1b[2;1H\x1b[3M\x1b[23;1H\x1b[3L"},
      {&xterm, 2, 25, -3, 40, "\x1b[23;1H\x1b[3M\x1b[2;1H\x1b[3L"},
      {&xterm, 2, 25, 23, 25, "\x1b[2;1H\x1b[23M"},
      {&xterm, 2, 25, 24, 25, ""},  // nothing of the rows kept
      {&xterm, 2, 25, 0, 25, ""},
      {&vt100, 2, 25, 2, 30, "\x1b[2;25r\x1b[25;1H\n\n\x1b[1;30r"},
      {&vt100, 2, 25, -1, 25, "\x1b[2;25r\x1b[2;1H\x1bM\x1b[1;25r"},
      {&unknown, 2, 25, 1, 25, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.caps->scrollRows(c.top, c.bottom, c.lines, c.windowRows), c.sent) << c.top << ".." << c.bottom << " by " << c.lines << " of "
                            << c.windowRows;
  }
  EXPECT_TRUE(xterm.canScrollRows());
  EXPECT_FALSE(xterm.scrollsWithRegion());
  EXPECT_TRUE(vt100.scrollsWithRegion());
  EXPECT_FALSE(unknown.canScrollRows());
}

// Rows are moved on the terminal only where that is fewer bytes than
// sending the rows it keeps: on a vt100 on a terminal line each reverse
// index comes with its padding, and twenty of them cost more than the four
// rows they keep.
TEST(TerminalScreen, RowsAreMovedOnlyWhereThatSendsLess) {
  PseudoTerminal line;
  TerminalCaps vt100 = TerminalCaps::forType("vt100", line.slave());
  const std::string reverseIndex = vt100.scrollRows(2, 25, -1, 25);
  ASSERT_NE(reverseIndex.find("\x1bM"), std::string::npos);
  for (auto [lines, moved] : {std::pair<int, bool>{-1, true}, {-20, false}}) {
    SCOPED_TRACE(lines);
    MessageSink sink;
    TerminalScreen s(sink.fd(), &vt100, ascii());
    s.scrollRows(2, 25, lines);
    s.flush();
    std::string sent = sink.all();
    EXPECT_EQ(sent.find("\x1bM") != std::string::npos, moved) << sent.size();
  }
}

// ---- Keyboard

struct Pipe {
  // -1 means closed, so the destructor does not close a number again that closeWriter() already
  // gave up and that may since belong to another file.
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) {
      r = fds[0];
      w = fds[1];
    }
  }
  ~Pipe() {
    if (r >= 0) ::close(r);
    closeWriter();
  }
  void put(const std::string& s) const {
    // A short write counts as a failure too; the scripts stay small enough for the pipe, as nobody
    // reads while put() runs.
    if (::write(w, s.data(), s.size()) != static_cast<ssize_t>(s.size())) ADD_FAILURE() << "write";
  }
  void closeWriter() {
    if (w >= 0) ::close(w);
    w = -1;
  }
};

TEST(TerminalKeyboard, ScriptedInputIsDecodedAndEndsForGood) {
  Pipe p;
  TerminalKeyboard k(p.r, false, KeyDecoder());
  p.put("c\x1b[6~\x1b[B");
  EXPECT_EQ(k.readKey(), 'c');
  k.flush();  // a script is not type-ahead
  EXPECT_EQ(k.readKey(), keys::kPgDn);
  EXPECT_EQ(k.readKey(), keys::kDown);
  p.put("\x1b");
  p.closeWriter();
  EXPECT_EQ(k.readKey(), keys::kEsc) << "a trailing Esc at the end of input is the Esc key";
  EXPECT_EQ(k.readKey(), keys::kInputEnded);
  EXPECT_EQ(k.readKey(), keys::kInputEnded);
}

TEST(TerminalKeyboard, ScriptedF10InterruptsWhileArmed) {
  Pipe p;
  TerminalKeyboard k(p.r, false, KeyDecoder());
  k.setInterruptArmed(true);
  p.put("x\x1b[21~");
  // takeInterrupt() has to read the pipe itself, since no readKey() runs in the loop; the deadline
  // turns a missed interrupt into a failure instead of a hang.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < deadline) seen = k.takeInterrupt();
  EXPECT_TRUE(seen);
  EXPECT_EQ(k.readKey(), 'x') << "keys polled meanwhile are kept";
  EXPECT_EQ(k.readKey(), keys::kInterrupted);
}

// An input that never ends (a pipe kept full, as from `yes`) is read only
// as far as keys are wanted: nothing of it is lost, and no more of it is
// taken in than the queue holds.
TEST(TerminalKeyboard, ScriptedInputIsReadNoFurtherThanTheQueueHolds) {
  Pipe p;
  TerminalKeyboard k(p.r, false, KeyDecoder());
  k.setInterruptArmed(true);
  std::string keys;
  // The repeating alphabet makes a lost or doubled key show as a mismatch in the last loop.
  for (int i = 0; i < 4000; ++i) keys.push_back(static_cast<char>('a' + i % 26));
  p.put(keys);
  for (int i = 0; i < 5000; ++i) k.takeInterrupt();  // polled often, as during a run
  int left = 0;
  ASSERT_EQ(::ioctl(p.r, FIONREAD, &left), 0);
  // Each letter is one byte and one key, so at most kMaxQueuedKeys bytes may have left the pipe.
  EXPECT_GE(left, 4000 - static_cast<int>(kMaxQueuedKeys));
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(k.readKey(), keys[static_cast<std::size_t>(i)]) << i;
}

// A terminal's type-ahead beyond the queue is dropped; the interrupt key is
// seen all the same.
TEST(KeyDecoderQueue, KeysBeyondTheQueueAreDroppedButTheInterruptLatches) {
  KeyDecoder d;
  d.setInterruptArmed(true);
  // 200 has to exceed kMaxQueuedKeys, or the queue would not be full when Ctrl+C arrives.
  d.feed(std::string(200, 'x'));
  d.feed("\x03");
  EXPECT_TRUE(d.takeInterrupt());
  int n = 0;
  while (d.hasKey()) {
    EXPECT_EQ(d.nextKey(), 'x');
    ++n;
  }
  // The loop above expects 'x' alone, so the Ctrl+C has latched without a place in the full queue.
  EXPECT_EQ(n, static_cast<int>(kMaxQueuedKeys));
}

// How the terminal is taken and given back, and what a terminal without
// colours gets instead of them.
TEST(TerminalCaps, HandBackAndColoursFollowTheDescription) {
  TerminalCaps xterm = TerminalCaps::forType("xterm", -1);
  EXPECT_EQ(xterm.takeOver().rfind("\x1b[?1049h", 0), 0u) << "the alternate screen first";
  std::string back = xterm.handBack();
  // ASSERT, because the substr below would throw on a string shorter than four bytes: its start
  // would wrap to a huge value.
  ASSERT_NE(back.find("\x1b[?1049l"), std::string::npos) << "the screen from before";
  EXPECT_EQ(back.substr(back.size() - 4), "\r\x1b[K") << "column 1, an empty line";
  EXPECT_NE(back.find("\x1b[?25h"), std::string::npos);
  std::string resized = xterm.handBack(true);
  EXPECT_NE(resized.find("\x1b[?1049l"), std::string::npos);
  EXPECT_EQ(resized.substr(resized.size() - 7), "\x1b[H\x1b[2J") << "a window that changed size is cleared";
  // No alternate screen: cleared in the default colours, cursor at home.
  TerminalCaps vt = TerminalCaps::forType("no-such-terminal-type", -1);
  EXPECT_EQ(vt.takeOver(), "\x1b[?7l");
  // The order matters: attributes are reset before the clear because many terminals erase with the
  // current background colour.
  EXPECT_EQ(vt.handBack(), "\x1b[0m\x1b[?25h\x1b[?7h\x1b[H\x1b[2J");
  // cons25 shows the cursor with its own sequence and cannot hide it.
  TerminalCaps cons25 = TerminalCaps::forType("cons25", -1);
  EXPECT_EQ(cons25.cursorInvisible(), "");
  EXPECT_EQ(cons25.cursorNormal(), "\x1b[=0C");
  // vt100 has no colours: plain text or standout, never a colour.
  TerminalCaps vt100 = TerminalCaps::forType("vt100", -1);
  EXPECT_FALSE(vt100.hasColours());
  EXPECT_TRUE(xterm.hasColours());
  struct {
    int fg, bg;
    bool standout;
  } pairs[] = {{kBlack, kLightGrey, false}, {kLightGrey, kBlue, false}, {kLightGrey, kBlack, false},
               {kBlack, kCyan, true},       {kRed, kLightGrey, true}};
  for (const auto& p : pairs) {
    std::string c = vt100.colours(p.fg, p.bg);
    // Both directions are checked: standout must appear for the last two pairs and must be absent
    // for the first three.
    EXPECT_EQ(c.find("\x1b[7m") != std::string::npos, p.standout) << p.fg << "/" << p.bg;
    // "\x1b[3" and "\x1b[4" begin the colour codes 30 to 37 and 40 to 47.
    EXPECT_EQ(c.find("\x1b[3"), std::string::npos);
    EXPECT_EQ(c.find("\x1b[4"), std::string::npos);
  }
}

// Without cursor addressing there is no screen to draw: plain lines, as
// without a terminal.
TEST(TerminalSession, TerminalThatCannotAddressTheCursorIsNoTerminal) {
  EXPECT_FALSE(TerminalCaps::forType("dumb", -1).canAddressCursor());
  EXPECT_TRUE(TerminalCaps::forType("xterm", -1).canAddressCursor());
  EXPECT_TRUE(TerminalCaps::forType("no-such-terminal-type", -1).canAddressCursor());
  PseudoTerminal t;
  for (const char* term : {"dumb", "xterm"}) {
    ScopedEnvironment type("TERM", term);
    // Declared after `type`, so it is destroyed first and the whole session runs under this TERM;
    // each round's session ends before the next one takes the terminal.
    TerminalSession session(t.slave(), t.slave());
    EXPECT_EQ(session.drawing(), std::string(term) == "xterm") << term;
  }
}

TEST(TerminalKeyboard, FlushDropsTheTypeAheadOfATerminal) {
  PseudoTerminal t;
  // In canonical mode the terminal holds typed bytes back until a line end; raw mode lets each one
  // through at once.
  termios raw = t.modes();
  ::cfmakeraw(&raw);
  ::tcsetattr(t.slave(), TCSANOW, &raw);
  TerminalKeyboard k(t.slave(), true, KeyDecoder());
  t.type("rr\x1b[A");
  // 'r', 'r' and the three bytes of the Up sequence: flush() has to find them all, since one
  // arriving later would be read as a key.
  t.waitForInput(5);
  k.flush();
  t.type("c");
  EXPECT_EQ(k.readKey(), 'c');
  t.type("\x1b");
  EXPECT_EQ(k.readKey(), keys::kEsc) << "a lone Esc arrives after the escape delay";
}

TEST(TerminalSession, RawInputWhileRunningAndEverythingBackAtRelease) {
  PseudoTerminal t;
  ScopedEnvironment term("TERM", "xterm");
  tcflag_t before = t.lflag();
  // The pseudo-terminal has to start in canonical mode, or the later checks would prove nothing.
  ASSERT_TRUE(before & ICANON);
  {
    TerminalSession session(t.slave(), t.slave());
    EXPECT_TRUE(session.drawing());
    EXPECT_FALSE(t.lflag() & (ICANON | ECHO | ISIG));
    EXPECT_NE(t.output().find("\x1b[?7l"), std::string::npos) << "wrapping switched off";
    // release() and reclaim() must work as a pair within one session; the destructor after
    // reclaim() has to restore the modes once more.
    session.release();
    EXPECT_EQ(t.lflag(), before);
    std::string back = t.output();
    EXPECT_NE(back.find("\x1b[?25h"), std::string::npos) << "cursor shown";
    EXPECT_NE(back.find("\x1b[?7h"), std::string::npos) << "wrapping back on";
    EXPECT_NE(back.find("\x1b(B\x1b[m"), std::string::npos) << "attributes and colours reset";
    session.reclaim();  // the exec failed: the program goes on
    EXPECT_FALSE(t.lflag() & ICANON);
  }
  EXPECT_EQ(t.lflag(), before) << "given back when the session ends";
}

// Asked where the cursor stands, a terminal that says "after text" gets the
// main program's line kept: the hand-back goes on to the next line. A key
// typed while the answer was awaited is not lost.
// The terminal answers the cursor question too late for the start (a slow
// connection): the answer is taken out of the input wherever it comes, so
// that the main program never reads it as keys (Esc, then "[12;40R"); the
// keys typed after it are the main program's.
TEST(TerminalSession, ALateCursorReportIsNotLeftForTheMainProgram) {
  ScopedEnvironment term("TERM", "xterm");
  auto pending = [](const PseudoTerminal& t) {
    int n = -1;
    ::ioctl(t.slave(), FIONREAD, &n);
    return n;
  };
  {
    SCOPED_TRACE("it comes while the program ends");
    PseudoTerminal t;
    TerminalSession session(t.slave(), t.slave());
    t.type("\x1b[12;40R");
    t.waitForInput(8);
    session.release();
    EXPECT_EQ(pending(t), 0);
  }
  {
    SCOPED_TRACE("the keyboard reads it among the keys");
    PseudoTerminal t;
    TerminalSession session(t.slave(), t.slave());
    t.type("\x1b[12;40Rx");
    EXPECT_EQ(session.keyboard().readKey(), 'x');
    t.type("y");
    t.waitForInput(1);
    session.release();
    EXPECT_EQ(pending(t), 1) << "a key typed at the end is not taken for the answer's place";
  }
}

TEST(TerminalSession, TheLineTheCursorStoodAfterIsKept) {
  PseudoTerminal t;
  ScopedEnvironment term("TERM", "xterm");
  std::thread answer([&] {
    std::string asked;
    while (asked.find("\x1b[6n") == std::string::npos) asked += t.output(50);
    t.type("q\x1b[25;7R");
  });
  TerminalSession session(t.slave(), t.slave());
  answer.join();
  EXPECT_EQ(session.keyboard().readKey(), 'q');
  session.release();
  std::string back = t.output();
  std::size_t rmcup = back.find("\x1b[?1049l");
  ASSERT_NE(rmcup, std::string::npos) << back;
  std::string tail = back.substr(rmcup);
  EXPECT_EQ(tail.substr(tail.size() - 4), "\n\x1b[K") << "an empty line after the kept one";
  EXPECT_LT(back.find("\x1b[H\x1b[2J"), rmcup) << "the program's screen cleared first";
}

// A child takes the terminal and leaves in the given way; the terminal must
// be back as it was found.
class WayOut : public ::testing::TestWithParam<int> {};

TEST_P(WayOut, RestoresTheTerminal) {
  PseudoTerminal t;
  ScopedEnvironment term("TERM", "xterm");
  tcflag_t before = t.lflag();
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // No destructor runs for this session, so only what it set up for exit and signals can restore
    // the terminal.
    static TerminalSession* session = nullptr;  // never destroyed
    session = new TerminalSession(t.slave(), t.slave());
    session->screen().setCursorVisible(false);
    session->screen().flush();
    // std::exit runs the atexit handlers, _exit does not; 99 is reached only if the raised signal
    // failed to end the child.
    if (GetParam() == 0) std::exit(3);
    ::raise(GetParam());
    ::_exit(99);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (GetParam() == 0) {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << "the signal still ends the program";
    EXPECT_EQ(WTERMSIG(status), GetParam());
  }
  EXPECT_EQ(t.lflag(), before);
  std::string out = t.output();
  // The searches below start at the hiding sequence, so a cursor or wrapping sequence sent at the
  // start cannot pass for the restoring one.
  std::size_t hidden = out.find("\x1b[?25l");
  ASSERT_NE(hidden, std::string::npos);
  EXPECT_NE(out.find("\x1b[?25h", hidden), std::string::npos);
  EXPECT_NE(out.find("\x1b[?7h", hidden), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Exits, WayOut, ::testing::Values(0, SIGTERM, SIGHUP),
                         [](const auto& info) {
                           return info.param == 0 ? std::string("exit")
                                  : info.param == SIGTERM ? std::string("sigterm")
                                                          : std::string("sighup");
                         });

}  // namespace
}  // namespace willasm::platform
