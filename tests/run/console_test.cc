// The console routines on the fake screen and keyboard: printAt's rows and
// shortening, messages drawn or written as plain lines, and waitForKey's
// rejections and upper-casing.
#include "run/console.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"
#include "run/screen_layout.h"

namespace willasm {
namespace {

using namespace platform;

// The console is built from the screen and keyboard, so both must stay declared before it: members
// are initialised in declaration order. last() needs at least one earlier write, since back() on
// an empty list is undefined.
struct ConsoleOnFake {
  FakeScreen screen;
  FakeKeyboard keyboard;
  Console console{screen, keyboard};
  const ScreenWrite& last() const { return screen.writes().back(); }
};

// A positive row is absolute; a negative one moves down from the last row by its size, so -2 after
// 8 gives 10; 0 stays on the last row. Results past kLastTextRow are held there, and a later
// absolute row may go back up, as 3 does after the clamp.
TEST(PrintAt, RowsAbsoluteRelativeAndClampedTo24) {
  constexpr int kLast = layout::kLastTextRow;
  struct Step {
    int16 row;
    int expected;
  };
  // Each sequence starts with lastRow 0.
  const std::vector<std::vector<Step>> sequences = {
      {{8, 8}, {-2, 10}, {-2, 12}, {-2, 14}},
      {{15, 15}, {-1, 16}, {0, 16}},
      {{26, kLast}, {-1, kLast}},
      {{25, kLast}},
      {{22, 22}, {-3, kLast}},  // past row 24
      {{0, kLast}},             // row 0 with nothing written before
      {{1, 1}, {-23, kLast}, {3, 3}},
  };
  // Each sequence gets a fresh console, while its steps share one, because a relative row depends
  // on the row the step before left.
  for (const auto& steps : sequences) {
    ConsoleOnFake c;
    for (const Step& s : steps) {
      c.console.printAt(s.row, 5, "x");
      EXPECT_EQ(c.last().row, s.expected) << "row " << s.row;
      EXPECT_EQ(c.console.lastRow(), s.expected);
    }
  }
}

// The text keeps 76 minus column characters, but at least one: 48 at column 28, 1 at column 75.
// The dots are added after the kept part, not counted in it, so 49 characters at column 28 become
// 48 and "...".
TEST(PrintAt, ShortensTextsReachingPastColumn76) {
  struct Case {
    int16 column;
    std::size_t length;
    std::string shown;
  };
  const Case cases[] = {
      {28, 48, std::string(48, 'a')},
      {28, 49, std::string(48, 'a') + "..."},
      {1, 75, std::string(75, 'a')},
      {1, 76, std::string(75, 'a') + "..."},
      {75, 1, "a"},
      {75, 2, "a..."},
      {76, 5, "a..."},  // at least one character is kept
  };
  for (const Case& k : cases) {
    ConsoleOnFake c;
    c.console.printAt(10, k.column, std::string(k.length, 'a'));
    EXPECT_EQ(c.last().text, k.shown) << "column " << k.column << ", length " << k.length;
    EXPECT_EQ(c.last().column, k.column);
  }
}

TEST(PrintAt, KeepsColoursAndCursorVisibility) {
  ConsoleOnFake c;
  c.screen.setCursorVisible(false);
  c.console.setColourScreen(1);
  c.console.setHighlightColour();
  // The text starts at column 25 with a blank, so the letter checked below stands in column 26.
  c.console.printAt(20, 25, " R ");
  EXPECT_EQ(c.screen.cell(20, 26).foreground, kRed);
  EXPECT_EQ(c.screen.cell(20, 26).background, kLightGrey);
  EXPECT_FALSE(c.screen.cursorVisible());
  c.console.setNormalColour();
  c.console.printAt(20, 28, "to");
  EXPECT_EQ(c.screen.cell(20, 28).foreground, kBlack);

  ConsoleOnFake mono;
  mono.console.setNormalColour();
  mono.console.setHighlightColour();  // no colour screen: stays normal
  mono.console.printAt(20, 25, " R ");
  EXPECT_EQ(mono.screen.cell(20, 26).foreground, kBlack);
}

// A message is drawn piece by piece on a terminal, and is one plain line
// without one.
TEST(Say, DrawnInPiecesOrWrittenAsOnePlainLine) {
  for (bool drawn : {true, false}) {
    SCOPED_TRACE(drawn ? "terminal" : "no terminal");
    ConsoleOnFake c;
    c.screen.setDrawn(drawn);
    c.console.setColourScreen(1);
    c.console.setNormalColour();
    c.console.say(8, 8, "first");
    // Row -2 is applied once for the whole message: from row 8 all three pieces land on row 10.
    // They fill columns 20 to 36 without a gap, hence substr(19, 17).
    c.console.say(-2, {{20, "Press"}, {25, " R ", true}, {28, "to return"}});
    EXPECT_EQ(c.screen.row(10).substr(19, 17), "Press R to return");
    EXPECT_EQ(c.screen.cell(10, 26).foreground, kRed);
    EXPECT_EQ(c.screen.cell(10, 28).foreground, kBlack);
    std::vector<std::string> plain;
    // The cells are checked in both modes, but plain messages are expected only when nothing is
    // drawn.
    if (!drawn) plain = {"first", "Press R to return"};
    EXPECT_EQ(c.screen.plainMessages(), plain);
  }
}

TEST(WaitForKey, RejectsExtendedAndControlKeysAndUpperCases) {
  ConsoleOnFake c;
  for (int k : {keys::kUp, keys::kDown, keys::kPgDn, keys::kF1, 0x4300 /* F9 */, 9, 8, 1, 12})
    c.keyboard.push(k);
  c.keyboard.push('r');
  c.keyboard.push('R');
  c.keyboard.push(keys::kEnter);
  c.keyboard.push(keys::kEsc);
  c.keyboard.push(0xE9);  // a PC letter is not upper-cased
  EXPECT_EQ(c.console.waitForKey('X'), 'R');
  // Five acceptable keys were queued after the rejected ones; the first call took 'r', which
  // leaves four.
  EXPECT_EQ(c.keyboard.pending(), 4u) << "every rejected key was read and dropped";
  EXPECT_EQ(c.console.waitForKey('X'), 'R');
  EXPECT_EQ(c.console.waitForKey('X'), '\r');
  EXPECT_EQ(c.console.waitForKey('X'), '\x1b');
  EXPECT_EQ(c.console.waitForKey('X'), '\xe9');
  // The queue is empty now, so the argument comes back. No queued key yields 'X', so the earlier
  // results cannot be this fallback.
  EXPECT_EQ(c.console.waitForKey('X'), 'X') << "at the end of input: the caller's answer";
}

}  // namespace
}  // namespace willasm
