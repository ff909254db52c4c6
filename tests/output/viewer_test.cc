// The full-screen viewer: help line, row building per text width, the key
// table, what each pass writes, and the bytes one redraw costs on a real
// terminal screen.
#include "output/viewer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "platform/terminal/terminal_screen.h"

namespace willasm {
namespace {

using namespace platform;

// Line n reads "line n", counted from 1, so a row's text in a later check names the document line
// it came from.
ScreenDocument documentOf(int lineCount) {
  ScreenDocument doc;
  for (int n = 1; n <= lineCount; ++n) doc.store("line " + std::to_string(n));
  return doc;
}

// The codes \x18 and \x19 are the up and down arrows of the PC character set. A blank must follow
// each one, because a hex escape takes in every hex digit after it.
const std::string kHelpLine =
    " To see document, use these keys: \x18 \x19 PgUp PgDn Home End        To Quit: Esc    ";

// The literal's own length is checked first, so a blank lost here shows up as a wrong expectation
// and not as a wrong viewer.
TEST(ViewerHelpLine, IsExactlyTheEightyCharacters) {
  EXPECT_EQ(kHelpLine.size(), 80u);
  EXPECT_EQ(viewerHelpLine(), kHelpLine);
}

// The whole screen (FakeScreen::text: rows without their trailing blanks)
// of documentOf(lineCount) with line top on row 2: the help line, then
// each row's line after `lead` (a blank when the text is narrower than the
// screen), empty rows past the last line; width > 80 puts ">" in column 80.
std::string screenShowing(int top, int lineCount, const std::string& lead = "",
                          bool marked = false) {
  // Trailing blanks are cut because FakeScreen::text drops them from each row.
  std::string out = kHelpLine.substr(0, kHelpLine.find_last_not_of(' ') + 1);
  for (int n = top; n < top + 24; ++n) {
    std::string row = n <= lineCount ? lead + "line " + std::to_string(n) : "";
    // The row is padded to 79 columns before the mark goes on, so even a row without a document
    // line ends in ">" and keeps its blanks.
    if (marked) row = (row + std::string(80, ' ')).substr(0, 79) + ">";
    out += "\n" + row;
  }
  return out;
}

// At 65 a blank precedes the text, so of 85 characters 79 remain; at 80 the text starts in column
// 1; at 100 column 80 is given up to the mark. A line number past the end gives an empty row,
// never a short one.
TEST(ViewerRow, PlacesTheLineByTextWidth) {
  ScreenDocument doc;
  doc.store("Will of A");
  doc.store(std::string(85, 'x'));
  const std::string blanks80(80, ' ');
  struct Case {
    int16 width;
    int n;
    std::string row;
  };
  const Case cases[] = {
      {65, 1, (" Will of A" + blanks80).substr(0, 80)},
      {65, 2, " " + std::string(79, 'x')},
      {65, 3, blanks80},
      {80, 1, ("Will of A" + blanks80).substr(0, 80)},
      {80, 2, std::string(80, 'x')},
      {80, 3, blanks80},
      {100, 1, ("Will of A" + blanks80).substr(0, 79) + ">"},
      {100, 2, std::string(79, 'x') + ">"},
      {100, 3, std::string(79, ' ') + ">"},  // also on rows with no line
      {100, 1001, std::string(79, ' ') + ">"},
  };
  for (const Case& c : cases) {
    std::string row = viewerRow(doc, c.n, c.width);
    EXPECT_EQ(row.size(), 80u);
    EXPECT_EQ(row, c.row) << "width " << c.width << ", line " << c.n;
  }
}

TEST(ViewerKeys, MoveTheTopLineAsTheTableSays) {
  struct Case {
    int key;
    int16 top, count, after;
  };
  using namespace keys;
  const Case cases[] = {
      {kUp, 1, 50, 1},     {kUp, 5, 50, 4},
      {kDown, 1, 50, 2},   {kDown, 49, 50, 50},  {kDown, 50, 50, 50},
      {kDown, 10, 10, 10}, {kDown, 3, 10, 4},  // short document: still moves
      {kPgUp, 1, 50, 1},   {kPgUp, 10, 50, 1}, {kPgUp, 30, 50, 6},
      {kPgDn, 1, 50, 25},  {kPgDn, 25, 50, 49}, {kPgDn, 25, 49, 25},  // count >= top + 25
      {kPgDn, 1, 26, 25},  {kPgDn, 1, 25, 1},  {kPgDn, 1, 24, 1},
      {kHome, 37, 50, 1},
      {kEnd, 1, 50, 26},   {kEnd, 26, 50, 26}, {kEnd, 30, 50, 30}, {kEnd, 1, 24, 1},
      {kEsc, 7, 50, 7},    {'x', 7, 50, 7},    {kEnter, 7, 50, 7}, {kF1, 7, 50, 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(viewerTopLineAfter(c.key, c.top, c.count), c.after)
        << "key " << c.key << " at top " << c.top << " of " << c.count;
}

struct Viewed {
  FakeScreen screen;
  FakeKeyboard keyboard;
};

// All keys are queued before the call, since viewDocument returns only when the viewing is over.
void view(Viewed& v, const ScreenDocument& doc, int16 width, int16 colour, std::vector<int> keys) {
  for (int k : keys) v.keyboard.push(k);
  viewDocument(doc, width, colour, v.screen, v.keyboard);
}

TEST(ViewDocument, PagesThroughAndEndsAtEsc) {
  ScreenDocument doc = documentOf(50);
  Viewed v;
  // Armed beforehand, so that the check after the viewing proves the viewer itself switched it
  // off.
  v.keyboard.setInterruptArmed(true);
  view(v, doc, 80, 1, {keys::kPgDn, keys::kEnd, keys::kDown, keys::kEsc, 'z'});
  EXPECT_FALSE(v.keyboard.armed()) << "the interrupt key is off in the viewer";
  EXPECT_EQ(v.keyboard.pending(), 1u) << "nothing is read after Esc";
  EXPECT_EQ(v.screen.clears(), 1);
  // PgDn to 25, End to 26, Down to 27.
  EXPECT_EQ(v.screen.text(), screenShowing(27, 50));

  // Four passes of 24 full rows, each at its own row from column 1.
  const auto& writes = v.screen.writes();
  // One write for the help line, then a pass on entry and one each for PgDn, End and Down. Esc
  // draws nothing.
  ASSERT_EQ(writes.size(), 1u + 4 * 24);
  EXPECT_EQ(writes[0].row, 1);
  for (std::size_t i = 1; i < writes.size(); ++i) {
    // Write 1 is row 2, write 24 is row 25, and write 25 starts the next pass at row 2 again.
    EXPECT_EQ(writes[i].row, 2 + static_cast<int>((i - 1) % 24));
    EXPECT_EQ(writes[i].column, 1);
    EXPECT_EQ(writes[i].text.size(), 80u);
  }
  EXPECT_EQ(writes[1 + 24].text.substr(0, 8), "line 25 ") << "after PgDn";
  EXPECT_EQ(writes[1 + 48].text.substr(0, 8), "line 26 ") << "after End";
}

TEST(ViewDocument, OtherKeysOnlyRedraw) {
  ScreenDocument doc = documentOf(30);
  Viewed v;
  view(v, doc, 80, 1, {'a', keys::kEnter, keys::kF1, keys::kInterrupted, keys::kEsc});
  EXPECT_EQ(v.screen.writes().size(), 1u + 4 * 24) << "one pass per key, none for the interrupt";
  EXPECT_EQ(v.screen.text(), screenShowing(1, 30));
}

// The script holds no Esc: the viewer must also return when the keys run out, after acting on
// Down.
TEST(ViewDocument, EndOfScriptedInputLeaves) {
  ScreenDocument doc = documentOf(3);
  Viewed v;
  view(v, doc, 80, 0, {keys::kDown});
  EXPECT_EQ(v.screen.text(), screenShowing(2, 3));
}

TEST(ViewDocument, ColoursWithAndWithoutColourScreen) {
  ScreenDocument doc = documentOf(3);
  Viewed colour, mono;
  view(colour, doc, 65, 1, {keys::kEsc});
  view(mono, doc, 65, 0, {keys::kEsc});
  // First, middle and last column show that the colours cover the full row; rows 2 and 25 are the
  // first and last text rows, and row 25 has no document line behind it.
  for (int col : {1, 40, 80}) {
    EXPECT_EQ(colour.screen.cell(1, col).foreground, kBlack);
    EXPECT_EQ(colour.screen.cell(1, col).background, kCyan);
    EXPECT_EQ(mono.screen.cell(1, col).background, kLightGrey);
    for (int row : {2, 25}) {
      EXPECT_EQ(colour.screen.cell(row, col).foreground, kLightGrey);
      EXPECT_EQ(colour.screen.cell(row, col).background, kBlue);
      EXPECT_EQ(mono.screen.cell(row, col).foreground, kBlack);
      EXPECT_EQ(mono.screen.cell(row, col).background, kLightGrey);
    }
  }
  EXPECT_EQ(colour.screen.text(), screenShowing(1, 3, " "));
  EXPECT_EQ(mono.screen.text(), screenShowing(1, 3, " "));
  Viewed wide;
  view(wide, doc, 100, 0, {keys::kEsc});
  EXPECT_EQ(wide.screen.text(), screenShowing(1, 3, "", true));
}

TEST(ViewDocument, WithoutATerminalWritesTheLinesAndTheNotice) {
  ScreenDocument doc = documentOf(3);
  Viewed v;
  v.screen.setDrawn(false);
  view(v, doc, 80, 1, {});
  EXPECT_EQ(v.screen.plainLines(), (std::vector<std::string>{"line 1", "line 2", "line 3"}));
  EXPECT_TRUE(v.screen.writes().empty());
  EXPECT_EQ(v.screen.clears(), 0);

  // The out-of-space notice is stored just after the counted lines.
  doc.lines.resize(5);
  doc.lines[4] = " Sorry, out of space...";
  Viewed w;
  w.screen.setDrawn(false);
  view(w, doc, 80, 1, {});
  EXPECT_EQ(w.screen.plainLines().size(), 4u);
  EXPECT_EQ(w.screen.plainLines().back(), " Sorry, out of space...");
}

// Reads, before each key, what the screen sent since the previous key.
class MeasuringKeyboard : public Keyboard {
 public:
  MeasuringKeyboard(int fd, std::deque<int> keys) : fd_(fd), keys_(std::move(keys)) {}
  // Called once the viewer waits for a key, so whatever lies in the socket by then belongs to the
  // redraw before it.
  int readKey() override {
    std::vector<std::size_t> sizes;
    char buf[65536];
    for (;;) {
      // MSG_DONTWAIT makes recv fail once the socket is drained, which ends the loop instead of
      // blocking the test.
      ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      sizes.push_back(static_cast<std::size_t>(n));
    }
    writesPerKey.push_back(sizes);
    // Esc after the last scripted key ends the viewer, so n keys give n + 1 entries in
    // writesPerKey.
    if (keys_.empty()) return keys::kEsc;
    int k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void flush() override {}
  void setInterruptArmed(bool) override {}
  bool takeInterrupt() override { return false; }
  std::vector<std::vector<std::size_t>> writesPerKey;

 private:
  int fd_;
  std::deque<int> keys_;
};

// A key sends one write with what changed: the rows that come in after a
// one-line move, the cells that differ after a page change, nothing for a
// key that changes nothing. A terminal that cannot move rows gets the
// cells that differ.
TEST(ViewDocument, EachKeySendsOnlyWhatChanged) {
  // Lines of different words and lengths, as a will has them, so that a
  // row shows little of the row before.
  ScreenDocument doc;
  const char* words[] = {"The", "testator", "gives", "residue", "of", "estate", "to",
                         "children", "in", "equal", "shares", "and", "appoints", "executor"};
  unsigned seed = 7;
  for (int n = 0; n < 200; ++n) {
    std::string line;
    std::size_t length = 40 + static_cast<std::size_t>(n * 7 % 40);
    while (line.size() < length) {
      seed = seed * 1103515245u + 12345u;
      line += std::string(words[(seed >> 16) % 14]) + " ";
    }
    doc.store(line.substr(0, length));
  }
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  struct Step {
    int key;
    std::size_t most;  // bytes
  };
  const std::vector<Step> steps = {{keys::kDown, 400}, {keys::kPgDn, 2200}, {keys::kUp, 400},
                                   {'x', 0},           {keys::kEnd, 2200},  {keys::kPgUp, 2200},
                                   {keys::kHome, 2200}};
  for (const char* term : {"xterm-256color", "vt100", "no-such-terminal"}) {
    TerminalCaps caps = TerminalCaps::forType(term, -1);
    bool moves = std::string(term) != "no-such-terminal";
    TerminalScreen screen(fds[0], &caps, GlyphTable::utf8());
    for (int16 width : {65, 80, 100}) {
      std::deque<int> keys;
      for (const Step& s : steps) keys.push_back(s.key);
      MeasuringKeyboard keyboard(fds[1], keys);
      viewDocument(doc, width, 1, screen, keyboard);
      ASSERT_EQ(keyboard.writesPerKey.size(), steps.size() + 1);
      for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(std::string(term) + ", width " + std::to_string(width) + ", key " +
                     std::to_string(i + 1));
        const auto& w = keyboard.writesPerKey[i + 1];
        if (steps[i].most == 0) {
          EXPECT_TRUE(w.empty()) << "nothing changed, nothing sent";
          continue;
        }
        ASSERT_EQ(w.size(), 1u) << "one write per key";
        EXPECT_LE(w[0], moves ? steps[i].most : 4096u);
      }
    }
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace willasm
