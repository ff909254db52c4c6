// The real program in a real terminal (tmux): the progress bar while a
// prompt waits, the viewer paged with the keys, and the
// terminal given back as it was found, after the hand-back and after
// SIGTERM, for a terminal with and without a way to switch wrapping off and
// for an unknown TERM.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run/screen_layout.h"
#include "support/fixtures.h"
#include "support/tmux.h"

namespace willasm {
namespace {


// The main program: notes the terminal mode it was given, writes a word in
// the colours it was given, and stays.
const char kTalo[] =
    "#!/bin/sh\n"
    "stty -g > stty-talo.txt\n"
    "printf 'TALO-AGAIN'\n"
    "touch talo-started\n"
    "exec sleep 600\n";

// Fills the screen the way the main program leaves it, then runs willasm
// ($1) as a process of its own whose pid it notes.
const char kRunner[] =
    "stty -g > stty-before.txt\n"
    "printf '\\033[H\\033[2J'\n"
    "i=1\n"
    "while [ $i -le 24 ]; do\n"
    "  printf '\\033[%d;1HTALO row %02d ..........................................' $i $i\n"
    "  i=$((i+1))\n"
    "done\n"
    "printf '\\033[25;1H'\n"
    "sh -c 'echo $$ > willasm.pid; exec \"$0\"' \"$1\"\n"
    "echo \"STATUS=$?\" > status.txt\n"
    "stty -g > stty-after.txt\n"
    "printf '\\r\\nSHELL-AGAIN'\n"
    "exec sleep 600\n";

std::string taloRow(int r) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "TALO row %02d ", r);
  return buf + std::string(42, '.');
}

struct Scenario {
  test::ScratchDir dir;
  std::unique_ptr<test::TmuxPane> pane;

  Scenario(const std::string& golden, const std::string& term, const std::string& size = "",
           bool colourScreen = false, const std::string& env = "") {
    dir.copyFrom(test::goldenDir(golden));
    if (colourScreen) {
      std::string data = dir.read("WillData.ZEP");
      data.replace(data.rfind("\r\n0\r\n"), 5, "\r\n1\r\n");
      dir.write("WillData.ZEP", data);
    }
    dir.write("TALO", kTalo);
    ::chmod((dir.path() + "/TALO").c_str(), 0755);
    dir.write("run.sh", kRunner);
    term_ = term;
    std::string terminfo;
    if (term == kNoAlternateScreen) {
      // xterm-256color without smcup and rmcup, compiled for the test.
      test::shellOutput("infocmp -x xterm-256color | sed '/smcup=/d; /rmcup=/d; 1,/^[a-z]/s/^xterm-256color|/" +
                        std::string(kNoAlternateScreen) + "|/' | tic -x -o " +
                        test::shellQuoted(dir.path() + "/terminfo") + " - 2>&1");
      terminfo = " TERMINFO=" + test::shellQuoted(dir.path() + "/terminfo");
    }
    pane = std::make_unique<test::TmuxPane>(
        dir.path(), "exec env LANG=C.UTF-8 LC_ALL=C.UTF-8" + terminfo + env + " TERM=" +
                        test::shellQuoted(term) + " sh run.sh " + test::shellQuoted(test::kProgram),
        size);
  }
  static constexpr const char* kNoAlternateScreen = "xterm-no-alternate";
  bool alternateScreen() const { return term_ == "screen" || term_ == "xterm-256color"; }
  std::string term_;
  bool has(const std::string& file) const { return dir.exists(file); }
  std::string file(const std::string& name) const { return dir.read(name); }
};

// The colour codes in effect just before text on its row of a capture with
// attributes: "fg/bg" as the last SGR numbers seen, "-" for the default.
std::string coloursBefore(const std::string& captured, const std::string& text) {
  std::size_t at = captured.find(text);
  if (at == std::string::npos) return "missing";
  std::size_t start = captured.rfind('\n', at);
  start = start == std::string::npos ? 0 : start + 1;
  std::string fg = "-", bg = "-";
  for (std::size_t i = start; i < at; ++i) {
    if (captured[i] != '\x1b' || i + 1 >= at || captured[i + 1] != '[') continue;
    std::size_t end = captured.find('m', i);
    if (end == std::string::npos || end > at) break;
    std::stringstream params(captured.substr(i + 2, end - i - 2));
    std::string p;
    while (std::getline(params, p, ';')) {
      int n = p.empty() ? 0 : std::stoi(p);
      if (n == 0) fg = bg = "-";
      else if (n == 39) fg = "-";
      else if (n == 49) bg = "-";
      else if (n >= 30 && n <= 37) fg = std::to_string(n);
      else if (n >= 40 && n <= 47) bg = std::to_string(n);
    }
    i = end;
  }
  return fg + "/" + bg;
}

// The terminal after the program: mode, cursor, wrapping and colours as the
// main program found them.
void expectGivenBack(Scenario& s, const std::string& modeFile, const std::string& marker) {
  ASSERT_TRUE(test::eventually([&] { return s.pane->shows(marker); })) << s.pane->screen();
  EXPECT_EQ(s.file(modeFile), s.file("stty-before.txt")) << "termios mode";
  EXPECT_EQ(s.pane->property("cursor_flag"), "1") << "cursor shown";
  EXPECT_EQ(s.pane->property("wrap_flag"), "1") << "wrapping at the margin";
  EXPECT_EQ(s.pane->property("alternate_on"), "0");
  std::string captured = s.pane->screenWithAttributes();
  EXPECT_EQ(coloursBefore(captured, marker), "-/-") << "default colours";
  EXPECT_EQ(captured.find("47m"), std::string::npos) << "a grey cell left:\n" << captured;
  EXPECT_EQ(captured.find(";47"), std::string::npos) << "a grey cell left:\n" << captured;
  // The marker is written from where the cursor was left: column 1.
  std::string screen = s.pane->screen();
  std::size_t at = screen.find(marker);
  ASSERT_NE(at, std::string::npos);
  EXPECT_TRUE(at == 0 || screen[at - 1] == '\n') << screen;
}

class TerminalE2e : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!test::tmuxAvailable()) FAIL() << "tmux is needed (scripts/deps.sh installs it)";
  }
};

// The screen-will-pages document: 45 lines at textWidth 50, so every row
// starts with one blank.
class ViewerScreen {
 public:
  ViewerScreen() {
    std::istringstream in(test::goldenExpected("screen-will-pages", "screen.txt"));
    std::string line;
    while (std::getline(in, line)) lines_.push_back(line);
  }
  int count() const { return static_cast<int>(lines_.size()); }
  // The whole screen with topLine at row 2, as capture-pane shows it.
  std::string at(int topLine) const {
    std::string out =
        " To see document, use these keys: \u2191 \u2193 PgUp PgDn Home End        To Quit: Esc\n";
    for (int i = 0; i < 24; ++i) {
      int n = topLine + i;
      std::string row = (" " + (n <= count() ? lines_[n - 1] : "") + std::string(80, ' '));
      row.resize(80);
      row.erase(row.find_last_not_of(' ') + 1);
      out += row + "\n";
    }
    return out;
  }

 private:
  std::vector<std::string> lines_;
};

TEST_P(TerminalE2e, ViewerPagesWithTheKeysAndEscHandsBack) {
  Scenario s("screen-will-pages", GetParam());
  ViewerScreen view;
  ASSERT_EQ(view.count(), 45);
  ASSERT_TRUE(test::eventually([&] { return s.pane->screen() == view.at(1); }))
      << s.pane->screen();
  struct Step {
    const char* key;
    int topLine;
  };
  // PgDn: 45 - 24 > 1; Home; End: line 45 - 24; Down: one more.
  for (Step step : {Step{"PageDown", 25}, Step{"Home", 1}, Step{"End", 21}, Step{"Down", 22},
                    Step{"Up", 21}, Step{"x", 21}, Step{"PageUp", 1}, Step{"End", 21}}) {
    s.pane->sendKeys(step.key);
    ASSERT_TRUE(test::eventually([&] { return s.pane->screen() == view.at(step.topLine); }))
        << "after " << step.key << ":\n"
        << s.pane->screen();
  }
  std::string colours = s.pane->screenWithAttributes();
  EXPECT_EQ(coloursBefore(colours, "To see document"), GetParam() == "vt100" ? "-/-" : "30/47")
      << "no colour screen";
  s.pane->sendKeys("Escape");
  ASSERT_TRUE(test::eventually([&] { return s.has("talo-started"); })) << s.pane->screen();
  expectGivenBack(s, "stty-talo.txt", "TALO-AGAIN");
}

// With an alternate screen the main program's screen comes back as it was,
// the cursor where it stood (column 1 of the empty row 25); without one the
// screen is cleared in the default colours. TALO's first line starts at
// column 1 either way.
TEST_P(TerminalE2e, RunDrawsAndGivesTheScreenFromBeforeBack) {
  Scenario s("textfile-affform2", GetParam());
  ASSERT_TRUE(test::eventually([&] { return s.has("talo-started"); })) << s.pane->screen();
  ASSERT_TRUE(test::eventually([&] { return s.pane->shows("TALO-AGAIN"); }));
  if (s.alternateScreen()) {
    for (int r : {1, 6, 7, 14, 21, 24})
      EXPECT_EQ(s.pane->row(r), taloRow(r)) << "row " << r << " as the main program left it";
    EXPECT_EQ(s.pane->row(25), "TALO-AGAIN");
  } else {
    EXPECT_EQ(s.pane->row(1), "TALO-AGAIN");
    EXPECT_EQ(s.pane->screen(), "TALO-AGAIN\n" + std::string(24, '\n'));
  }
  // The whole file as the golden case has it, up to the date and time of
  // day from the real clock.
  EXPECT_EQ(test::withoutDateAndTime(s.file("Will.TXT")),
            test::withoutDateAndTime(test::goldenExpected("textfile-affform2", "Will.TXT")));
  expectGivenBack(s, "stty-talo.txt", "TALO-AGAIN");
}

// Answers the prompt the screen shows (shown() while it stands) with key.
// A prompt drops the keys typed ahead once it is drawn, so a key that
// comes in between is lost: it is sent again while the prompt still stands
// after a wait long enough for any answer to show.
void answerPrompt(Scenario& s, const std::string& key, const std::function<bool()>& shown) {
  for (int tries = 0; tries < 3 && shown(); ++tries) {
    s.pane->sendKeys(key);
    if (test::eventually([&] { return !shown(); }, std::chrono::seconds(10))) return;
  }
}

// Printing single sheets: at each sheet prompt the run stands still with
// the bar as far as it has come, on row 7 from column 11, in the screen's
// colours. Where there is an alternate screen it is drawn there, and the
// screen from before comes back after the last prompt; elsewhere it is
// drawn over the main program's screen, which is cleared at the end.
TEST_P(TerminalE2e, ProgressBarGrowsOnRow7WhileTheSheetPromptsWait) {
  test::ScratchDir lpt;
  Scenario s("printer-single-sheet", GetParam(), "", false,
             " WILLASM_LPT1=" + test::shellQuoted(lpt.path() + "/lpt1.prn"));
  using layout::kProgressColumn;
  using layout::kProgressRow;
  auto row7 = [&](int cells) {
    std::string under = s.alternateScreen() ? std::string(80, ' ') : taloRow(kProgressRow);
    std::string row = under.substr(0, kProgressColumn - 1);
    for (int i = 0; i < cells; ++i) row += "\u2592";
    row += under.substr(std::min(under.size(), std::size_t(kProgressColumn - 1 + cells)));
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
  };
  struct Step {
    const char* prompt;
    int cells;  // the bar's length in this case when the prompt comes up
  };
  for (Step step : {Step{"Ready to print first page.", 0}, Step{"Page completed...", 2},
                    Step{"Page completed...", 6}, Step{"Page completed...", 9},
                    Step{"Page completed...", 10}, Step{"Last page completed.", 12}}) {
    SCOPED_TRACE(step.prompt + std::string(" ") + std::to_string(step.cells));
    auto shown = [&] {
      return s.pane->shows(step.prompt) && s.pane->row(kProgressRow) == row7(step.cells);
    };
    ASSERT_TRUE(test::eventually(shown)) << s.pane->screen();
    if (step.cells > 0) {
      EXPECT_EQ(coloursBefore(s.pane->screenWithAttributes(), "\u2592"),
                GetParam() == "vt100" ? "-/-" : "30/47")
          << "black on light grey";
    }
    EXPECT_EQ(s.pane->property("alternate_on"), s.alternateScreen() ? "1" : "0");
    EXPECT_EQ(s.pane->row(1), s.alternateScreen() ? "" : taloRow(1));
    answerPrompt(s, "C", shown);
  }
  ASSERT_TRUE(test::eventually([&] { return s.has("talo-started"); })) << s.pane->screen();
  if (s.alternateScreen()) {
    for (int r : {1, static_cast<int>(kProgressRow), 14, 21, 24})
      EXPECT_EQ(s.pane->row(r), taloRow(r)) << "row " << r << " as the main program left it";
  }
  expectGivenBack(s, "stty-talo.txt", "TALO-AGAIN");
  EXPECT_EQ(test::withoutDateAndTime(lpt.read("lpt1.prn")),
            test::withoutDateAndTime(test::goldenExpected("printer-single-sheet", "printer.bin")));
}

TEST_P(TerminalE2e, SigtermInTheViewerGivesTheTerminalBack) {
  Scenario s("screen-will-pages", GetParam());
  ASSERT_TRUE(test::eventually([&] { return s.pane->shows("To Quit: Esc"); }))
      << s.pane->screen();
  ASSERT_TRUE(s.has("willasm.pid"));
  pid_t pid = std::stoi(s.file("willasm.pid"));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_TRUE(test::eventually([&] { return s.has("status.txt"); })) << s.pane->screen();
  EXPECT_EQ(s.file("status.txt"), "STATUS=143\n") << "ended by the signal";
  ASSERT_TRUE(test::eventually([&] { return s.has("stty-after.txt"); }));
  expectGivenBack(s, "stty-after.txt", "SHELL-AGAIN");
  EXPECT_FALSE(s.has("talo-started"));
}

// An answer that holds escape sequences (a window title, the clipboard, a
// cleared screen) reaches the terminal where no screen is drawn: willasm's
// plain lines with TERM=dumb, and zeptool render. The sequences are shown
// as characters, never acted on.
TEST(TerminalEdges, AnAnswersEscapeSequencesAreShownNotActedOn) {
  if (!test::tmuxAvailable()) FAIL() << "tmux is needed (scripts/deps.sh installs it)";
  const std::string hostile = "\x1b]0;PWNED\a\x1b]52;c;UFdORUQ=\a\x1b[2J";
  const std::string zeptool = std::string(WILLASM_BINARY_DIR) + "/tools/zeptool/zeptool";
  for (bool render : {false, true}) {
    SCOPED_TRACE(render ? "zeptool render" : "willasm, TERM=dumb");
    test::ScratchDir dir;
    dir.copyFrom(test::goldenDir("screen-will-pages"));
    std::string data = dir.read("WillData.ZEP");
    data.replace(data.find("\r\n"), 0, hostile);
    dir.write("WillData.ZEP", data);
    dir.write("TALO", "#!/bin/sh\ntouch talo-started\n");
    ::chmod((dir.path() + "/TALO").c_str(), 0755);
    std::string run = render ? test::shellQuoted(zeptool) + " render --case ."
                             : test::shellQuoted(test::kProgram) + " < /dev/null";
    test::TmuxPane pane(dir.path(), "printf 'BEFORE\\n'; env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=dumb " +
                                        run + "; echo \"STATUS=$?\"; exec sleep 600");
    ASSERT_TRUE(test::eventually([&] { return pane.shows("STATUS="); })) << pane.screen();
    EXPECT_TRUE(pane.shows("STATUS=0")) << pane.screen();
    EXPECT_NE(pane.property("pane_title"), "PWNED");
    std::string screen = pane.screen();
    EXPECT_NE(screen.find("Will of Margaret Ann Doe\u2190]0;PWNED\u2022\u2190]52;c;"),
              std::string::npos)
        << screen;
    if (!render) EXPECT_TRUE(dir.exists("talo-started"));
  }
}

// A description that shows the cursor with one sequence and has none to
// hide it: the cursor is never hidden, so it is shown at the end.
TEST(TerminalEdges, Cons25EndsWithTheCursorShown) {
  if (!test::tmuxAvailable()) FAIL() << "tmux is needed (scripts/deps.sh installs it)";
  Scenario s("screen-will-pages", "cons25");
  ASSERT_TRUE(test::eventually([&] { return s.pane->shows("To Quit: Esc"); })) << s.pane->screen();
  s.pane->sendKeys("Escape");
  ASSERT_TRUE(test::eventually([&] { return s.has("talo-started"); })) << s.pane->screen();
  expectGivenBack(s, "stty-talo.txt", "TALO-AGAIN");
}

// A terminal without colours: no colour is sent at all; the help line of a
// colour screen stands apart in standout (reverse video in tmux).
TEST(TerminalEdges, Vt100GetsNoColourAndStandoutForTheHelpLine) {
  if (!test::tmuxAvailable()) FAIL() << "tmux is needed (scripts/deps.sh installs it)";
  Scenario s("screen-will-pages", "vt100", "", true);
  ASSERT_TRUE(test::eventually([&] { return s.pane->shows("To Quit: Esc"); })) << s.pane->screen();
  std::string captured = s.pane->screenWithAttributes();
  EXPECT_FALSE(std::regex_search(captured, std::regex("\x1b\\[([0-9;]*;)?(3[0-8]|4[0-8]|9[0-7]|10[0-7])[;m]")))
      << "a colour in:\n" << captured;
  std::size_t help = captured.find("To see document");
  ASSERT_NE(help, std::string::npos);
  EXPECT_NE(captured.substr(0, help).find("\x1b[7m"), std::string::npos) << captured;
  std::size_t body = captured.find("Will of Margaret Ann Doe");
  ASSERT_NE(body, std::string::npos);
  std::size_t rowStart = captured.rfind('\n', body) + 1;
  EXPECT_EQ(captured.substr(rowStart, body - rowStart).find("\x1b[7m"), std::string::npos)
      << "the document's text is plain";
  s.pane->sendKeys("Escape");
  ASSERT_TRUE(test::eventually([&] { return s.has("talo-started"); })) << s.pane->screen();
  expectGivenBack(s, "stty-talo.txt", "TALO-AGAIN");
}

// The visible width of each row of a capture with attributes and drawn
// blanks: how far the cells drawn on reach.
std::vector<std::size_t> drawnWidths(const std::string& captured) {
  std::vector<std::size_t> widths;
  std::istringstream in(std::regex_replace(captured, std::regex("\x1b\\[[0-9;]*m"), ""));
  std::string row;
  while (std::getline(in, row)) {
    std::size_t cells = 0;
    for (unsigned char c : row)
      if ((c & 0xC0) != 0x80) ++cells;
    widths.push_back(cells);
  }
  return widths;
}

// The window as the viewer shows it at topLine in its 80x25 corner of a
// window of the given size: the rest empty.
std::string viewerIn(const ViewerScreen& view, int topLine, int rows) {
  return view.at(topLine) + std::string(static_cast<std::size_t>(rows - 25), '\n');
}

std::string noticeIn(int columns, int rows) {
  return "An 80x25 window is needed; this one is " + std::to_string(columns) + "x" +
         std::to_string(rows) + ".\n" + std::string(static_cast<std::size_t>(rows - 1), '\n');
}

// Windows too small for the screen show the notice alone and the screen
// again once they are large enough; the keys work meanwhile. A larger one
// has the screen at its top left and nothing past it.
TEST(TerminalEdges, WindowSizesWithAResizeInTheMiddle) {
  if (!test::tmuxAvailable()) FAIL() << "tmux is needed (scripts/deps.sh installs it)";
  ViewerScreen view;
  struct Size {
    int columns, rows;
  };
  for (Size start : {Size{80, 24}, Size{60, 20}, Size{120, 40}}) {
    SCOPED_TRACE(std::to_string(start.columns) + "x" + std::to_string(start.rows));
    Scenario s("screen-will-pages", "xterm-256color",
               std::to_string(start.columns) + "x" + std::to_string(start.rows));
    bool small = start.rows < 25 || start.columns < 80;
    std::string first = small ? noticeIn(start.columns, start.rows) : viewerIn(view, 1, start.rows);
    ASSERT_TRUE(test::eventually([&] { return s.pane->screen() == first; })) << s.pane->screen();
    if (!small) {
      std::vector<std::size_t> widths = drawnWidths(s.pane->screenWithAttributes(true));
      ASSERT_EQ(widths.size(), static_cast<std::size_t>(start.rows));
      for (std::size_t r = 0; r < widths.size(); ++r)
        EXPECT_LE(widths[r], r < 25 ? 80u : 0u) << "row " << r + 1 << " drawn past the screen";
    }
    // A key while the window is small still pages; then the other size.
    if (small) s.pane->sendKeys("PageDown");
    Size other = small ? Size{80, 25} : Size{60, 20};
    s.pane->resize(other.columns, other.rows);
    std::string then = small ? view.at(25) : noticeIn(60, 20);
    ASSERT_TRUE(test::eventually([&] { return s.pane->screen() == then; })) << s.pane->screen();
    if (!small) {
      s.pane->sendKeys("PageDown");
      s.pane->resize(start.columns, start.rows);
      ASSERT_TRUE(test::eventually([&] { return s.pane->screen() == viewerIn(view, 25, start.rows); }))
          << s.pane->screen();
    }
    s.pane->sendKeys("Escape");
    ASSERT_TRUE(test::eventually([&] { return s.has("talo-started"); })) << s.pane->screen();
    expectGivenBack(s, "stty-talo.txt", "TALO-AGAIN");
  }
}

// screen: no way to switch wrapping off; xterm-256color: one; no-such-terminal
// is unknown to terminfo and gets the VT fallback (no alternate screen);
// xterm-no-alternate is xterm-256color without an alternate screen; vt100
// has no colours.
INSTANTIATE_TEST_SUITE_P(Terminals, TerminalE2e,
                         ::testing::Values("screen", "xterm-256color", "no-such-terminal",
                                           "xterm-no-alternate", "vt100"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
}  // namespace willasm
