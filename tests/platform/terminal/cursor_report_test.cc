// The cursor position report: found among other input, and asked of a
// terminal that answers, or does not.
#include "platform/terminal/cursor_report.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <thread>

#include "support/pseudo_terminal.h"

namespace willasm::platform {
namespace {

TEST(CursorReport, FoundAmongTheInput) {
  struct Case {
    std::string input;
    int column;
    std::string left;
  };
  const Case cases[] = {
      {"\x1b[25;7R", 7, ""},
      {"ab\x1b[3;1Rc", 1, "abc"},
      {"\x1b[A\x1b[12;80R", 80, "\x1b[A"},
      {"\x1b[25;7", 0, "\x1b[25;7"},  // not complete yet
      {"\x1b[25R", 0, "\x1b[25R"},
      {"\x1b[;7R", 0, "\x1b[;7R"},
      {"\x1b[1;0R", 0, "\x1b[1;0R"},
      {"x", 0, "x"},
  };
  for (const Case& c : cases) {
    std::string input = c.input;
    EXPECT_EQ(takeCursorReport(input), c.column) << c.input;
    EXPECT_EQ(input, c.left) << c.input;
  }
}

TEST(CursorReport, AskedOfAPseudoTerminal) {
  test::PseudoTerminal t;
  termios raw = t.modes();
  ::cfmakeraw(&raw);
  ::tcsetattr(t.slave(), TCSANOW, &raw);
  // Answers as a terminal would, after a key typed ahead.
  std::thread terminal([&] {
    std::string asked;
    while (asked.find("\x1b[6n") == std::string::npos) asked += t.output(50);
    t.type("q\x1b[25;7R");
  });
  std::string other;
  EXPECT_EQ(askCursorColumn(t.slave(), t.slave(), "\x1b[6n", 20000, other), 7);
  terminal.join();
  EXPECT_EQ(other, "q") << "the key typed ahead is kept";
  // No answer: 0 once the short wait is over.
  other.clear();
  EXPECT_EQ(askCursorColumn(t.slave(), t.slave(), "\x1b[6n", 50, other), 0);
  EXPECT_EQ(other, "");
}

}  // namespace
}  // namespace willasm::platform
