// The real program in a real terminal (tmux): the progress bar while a
// prompt waits, the viewer paged with the keys, and the
// terminal given back as it was found, after the hand-back and after
// SIGTERM, for a terminal with and without a way to switch wrapping off and
// for an unknown TERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "output/viewer.h"
#include "platform/terminal/keyboard.h"
#include "run/screen_layout.h"
#include "support/fixtures.h"
#include "support/pseudo_terminal.h"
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

// Fills the screen the way the main program leaves it, with the cursor on
// row 25 after the text $2 (none: at column 1), then runs willasm ($1) as
// a process of its own whose pid it notes.
const char kRunner[] =
    "stty -g > stty-before.txt\n"
    "printf '\\033[H\\033[2J'\n"
    "i=1\n"
    "while [ $i -le 24 ]; do\n"
    "  printf '\\033[%d;1HTALO row %02d ..........................................' $i $i\n"
    "  i=$((i+1))\n"
    "done\n"
    "printf '\\033[25;1H%s' \"$2\"\n"
    "sh -c 'echo $$ > willasm.pid.part && mv willasm.pid.part willasm.pid; exec \"$0\"' \"$1\"\n"
    "echo \"STATUS=$?\" > status.part && mv status.part status.txt\n"
    "stty -g > stty-after.part && mv stty-after.part stty-after.txt\n"
    "printf '\\r\\nSHELL-AGAIN'\n"
    "exec sleep 600\n";

std::string taloRow(int r) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "TALO row %02d ", r);
  return buf + std::string(42, '.');
}

// What a scenario has beyond the usual.
struct Extras {
  std::string tmuxSetup;  // tmux commands before the run (TmuxPane)
  std::string lineLeft;   // the text the main program leaves on the cursor's row
  bool recordBytes = false;  // every byte written to the pane kept in "pane-bytes"
  std::function<void(const test::ScratchDir&)> prepare;  // changes to the case
};

struct Scenario {
  test::ScratchDir dir;
  std::unique_ptr<test::TmuxPane> pane;

  Scenario(const std::string& golden, const std::string& term, const std::string& size = "",
           bool colourScreen = false, const std::string& env = "", const Extras& extras = {}) {
    dir.copyFrom(test::goldenDir(golden));
    if (extras.prepare) extras.prepare(dir);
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
                        test::shellQuoted(term) + " sh run.sh " + test::shellQuoted(test::kProgram) +
                        " " + test::shellQuoted(extras.lineLeft),
        size,
        extras.tmuxSetup +
            (extras.recordBytes ? test::TmuxPane::recordOutput(dir.path() + "/pane-bytes") : ""));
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

// The case with accented letters, box drawing and a shade in the testator's
// name, word lengths kept ("Margaret Ann" becomes n-tilde, sharp s, a
// corner, a line and the progress bar's shade).
void accentedName(const test::ScratchDir& dir) {
  std::string data = dir.read("WillData.ZEP");
  data.replace(data.find("Margaret Ann"), 12, "Marg\xa4r\xe1t \xda\xc4\xb1");
  dir.write("WillData.ZEP", data);
}

// Outside a UTF-8 locale every row keeps its 80 cells and nothing but
// ASCII reaches the terminal: the letters as look-alikes, the box drawing
// and the shade in the terminal's line drawing (which tmux's capture shows
// as the VT100 letters l, q and a).
TEST(TerminalEdges, CLocaleViewerSendsOnlyAscii) {
  if (!test::tmuxAvailable()) FAIL() << "tmux is needed (scripts/deps.sh installs it)";
  for (const char* term : {"xterm-256color", "screen"}) {
    SCOPED_TRACE(term);
    Extras extras;
    extras.recordBytes = true;
    extras.prepare = accentedName;
    Scenario s("screen-will-pages", term, "", false, " LC_ALL=C LANG=C", extras);
    ViewerScreen view;
    auto shown = [&](int topLine) {
      std::string screen = view.at(topLine);
      for (auto [from, to] : {std::pair<std::string, std::string>{"Margaret Ann", "MargnrBt lqa"},
                              {"MARGARET ANN", "MARGnRBT lqa"}})
        for (std::size_t at = screen.find(from); at != std::string::npos; at = screen.find(from))
          screen.replace(at, from.size(), to);
      // The arrows of the help line: line drawing has them on screen, not on
      // xterm.
      std::size_t arrows = screen.find("\u2191 \u2193");
      return screen.replace(arrows, 7, std::string(term) == "screen" ? "- ." : "^ v");
    };
    ASSERT_NE(shown(1).find("MargnrBt lqa"), std::string::npos) << "the name is on the screen";
    ASSERT_TRUE(test::eventually([&] { return s.pane->screen() == shown(1); })) << s.pane->screen();
    for (auto [key, topLine] : {std::pair<const char*, int>{"Down", 2}, {"PageDown", 26},
                                {"Home", 1}, {"End", 21}}) {
      s.pane->sendKeys(key);
      ASSERT_TRUE(test::eventually([&] { return s.pane->screen() == shown(topLine); }))
          << key << ":\n" << s.pane->screen();
    }
    s.pane->sendKeys("Escape");
    expectGivenBack(s, "stty-talo.txt", "TALO-AGAIN");
    // TALO's mark comes after everything the program sent.
    ASSERT_TRUE(test::eventually([&] { return s.file("pane-bytes").find("TALO-AGAIN") != std::string::npos; }));
    std::string bytes = s.file("pane-bytes");
    auto high = std::find_if(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; });
    EXPECT_EQ(high, bytes.end()) << "byte " << int(static_cast<unsigned char>(*high)) << " at "
                                 << high - bytes.begin();
  }
}

// A terminal that ignores the alternate screen (tmux with alternate-screen
// off, as GNU screen by default) ends as one without: the program's screen
// cleared, after the viewer as after the error screen (answered with the
// keypad's Enter in application keypad mode, Esc O M).
TEST(TerminalEdges, IgnoredAlternateScreenIsLeftClean) {
  if (!test::tmuxAvailable()) FAIL() << "tmux is needed (scripts/deps.sh installs it)";
  Extras ignored;
  ignored.tmuxSetup = "set-window-option -g alternate-screen off \\; ";
  {
    SCOPED_TRACE("viewer");
    Scenario s("screen-will-pages", "xterm-256color", "", false, "", ignored);
    ASSERT_TRUE(test::eventually([&] { return s.pane->shows("To Quit: Esc"); })) << s.pane->screen();
    s.pane->sendKeys("Escape");
    expectGivenBack(s, "stty-talo.txt", "TALO-AGAIN");
    EXPECT_EQ(s.pane->screen(), "TALO-AGAIN\n" + std::string(24, '\n'));
  }
  {
    SCOPED_TRACE("error screen");
    Extras failing = ignored;
    failing.prepare = [](const test::ScratchDir& dir) { ::unlink((dir.path() + "/WILL.ZEP").c_str()); };
    Scenario s("screen-will-pages", "xterm-256color", "", false, "", failing);
    auto errorScreen = [&] { return s.pane->shows("Press Enter to end program..."); };
    ASSERT_TRUE(test::eventually(errorScreen)) << s.pane->screen();
    answerPrompt(s, "-H 1b 4f 4d", errorScreen);
    ASSERT_TRUE(test::eventually([&] { return s.has("status.txt"); })) << s.pane->screen();
    EXPECT_EQ(s.file("status.txt"), "STATUS=53\n");
    expectGivenBack(s, "stty-after.txt", "SHELL-AGAIN");
    std::string screen = s.pane->screen();
    EXPECT_EQ(screen.find("Error"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("TALO row"), std::string::npos) << screen;
  }
}

// The keypad's Enter answers the error screen where the keypad is in
// application mode (the program sets the mode the description asks for;
// tmux then sends Esc O M for it).
TEST(TerminalEdges, KeypadEnterEndsTheErrorScreen) {
  if (!test::tmuxAvailable()) FAIL() << "tmux is needed (scripts/deps.sh installs it)";
  Extras failing;
  failing.prepare = [](const test::ScratchDir& dir) { ::unlink((dir.path() + "/WILL.ZEP").c_str()); };
  Scenario s("screen-will-pages", "xterm-256color", "", false, "", failing);
  auto errorScreen = [&] { return s.pane->shows("Press Enter to end program..."); };
  ASSERT_TRUE(test::eventually(errorScreen)) << s.pane->screen();
  EXPECT_EQ(s.pane->property("keypad_flag"), "1");
  answerPrompt(s, "KPEnter", errorScreen);
  ASSERT_TRUE(test::eventually([&] { return s.has("status.txt"); })) << s.pane->screen();
  EXPECT_EQ(s.file("status.txt"), "STATUS=53\n");
  expectGivenBack(s, "stty-after.txt", "SHELL-AGAIN");
  EXPECT_EQ(s.pane->property("keypad_flag"), "0") << "the keypad given back";
}

// The main program's text before the cursor stays: its screen comes back
// and the next line starts below that text.
TEST(TerminalEdges, TheMainProgramsPartialLineIsKept) {
  if (!test::tmuxAvailable()) FAIL() << "tmux is needed (scripts/deps.sh installs it)";
  Extras prompt;
  prompt.lineLeft = "TALO> ";
  Scenario s("textfile-affform2", "xterm-256color", "", false, "", prompt);
  ASSERT_TRUE(test::eventually([&] { return s.has("talo-started"); })) << s.pane->screen();
  expectGivenBack(s, "stty-talo.txt", "TALO-AGAIN");
  // The line ended with the screen moved up by one.
  EXPECT_EQ(s.pane->row(23), taloRow(24));
  EXPECT_EQ(s.pane->row(24), "TALO>");
  EXPECT_EQ(s.pane->row(25), "TALO-AGAIN");
  EXPECT_EQ(s.pane->row(1), taloRow(2));
}

// A window made too small while the run waits on a slow print command
// shows the notice at once, and the screen again once it is large enough:
// while the stream is closed at the run's end, and after the answer R at
// the last sheet's prompt, which finishes the job before TALO starts.
TEST(TerminalEdges, NoticeWhileAPrintCommandStalls) {
  if (!test::tmuxAvailable()) FAIL() << "tmux is needed (scripts/deps.sh installs it)";
  // Takes the stream, then keeps the run waiting for its end until told.
  std::string command = "|cat > lpt1.prn; touch stalled; while [ ! -e go ]; do sleep 0.05; done";
  for (const char* golden : {"printer-draft", "printer-single-sheet"}) {
    SCOPED_TRACE(golden);
    bool sheets = std::string(golden) == "printer-single-sheet";
    Scenario s(golden, "xterm-256color", "", false, " WILLASM_LPT1=" + test::shellQuoted(command));
    // The sheet prompts, told apart by the bar's length (as above).
    struct Prompt {
      const char* text;
      int cells;
    };
    const std::vector<Prompt> prompts = {{"Ready to print first page.", 0}, {"Page completed...", 2},
                                         {"Page completed...", 6},          {"Page completed...", 9},
                                         {"Page completed...", 10},         {"Last page completed.", 12}};
    for (std::size_t i = 0; sheets && i < prompts.size(); ++i) {
      auto shown = [&] {
        std::string bar = s.pane->row(layout::kProgressRow);
        int cells = 0;
        for (std::size_t at = bar.find("\u2592"); at != std::string::npos; at = bar.find("\u2592", at + 1))
          ++cells;
        return s.pane->shows(prompts[i].text) && cells == prompts[i].cells;
      };
      ASSERT_TRUE(test::eventually(shown)) << s.pane->screen();
      answerPrompt(s, i + 1 == prompts.size() ? "R" : "C", shown);
    }
    ASSERT_TRUE(test::eventually([&] { return s.has("stalled"); })) << s.pane->screen();
    s.pane->resize(60, 20);
    ASSERT_TRUE(test::eventually([&] { return s.pane->screen() == noticeIn(60, 20); }))
        << s.pane->screen();
    s.pane->resize(80, 25);
    ASSERT_TRUE(test::eventually([&] {
      return s.pane->row(layout::kProgressRow).find("\u2592") != std::string::npos;
    })) << s.pane->screen();
    s.dir.write("go", "");
    ASSERT_TRUE(test::eventually([&] { return s.has("talo-started"); })) << s.pane->screen();
    expectGivenBack(s, "stty-talo.txt", "TALO-AGAIN");
    EXPECT_EQ(test::withoutDateAndTime(s.file("lpt1.prn")),
              test::withoutDateAndTime(test::goldenExpected(golden, "printer.bin")));
  }
}

// Random keys in the viewer: after each the screen is the one the model
// shows; every so often the window is made too small and large again, so
// that the program draws it whole, and what it drew key by key must be
// that byte for byte, colours included. (Without colours a blank written
// over text and one left by moving the rows or by clearing look the same,
// and tmux keeps only the one, which moves its codes to the next row it
// keeps: there the screens are compared cell by cell, attributes included.)
TEST(TerminalEdges, RandomKeysLeaveTheScreenAsAWholeDrawingWould) {
  if (!test::tmuxAvailable()) FAIL() << "tmux is needed (scripts/deps.sh installs it)";
  ViewerScreen view;
  for (const char* term : {"xterm-256color", "screen", "vt100"}) {
    for (const char* size : {"80x25", "100x30"}) {
      SCOPED_TRACE(std::string(term) + " " + size);
      Scenario s("screen-will-pages", term, size, true);
      int columns = std::stoi(size), rows = std::stoi(std::string(size).substr(std::string(size).find('x') + 1));
      auto whole = [&](int topLine) { return viewerIn(view, topLine, rows); };
      ASSERT_TRUE(test::eventually([&] { return s.pane->screen() == whole(1); })) << s.pane->screen();
      const char* keys[] = {"Down", "Up", "PageDown", "PageUp", "Home", "End", "x"};
      using namespace platform::keys;
      const int codes[] = {kDown, kUp, kPgDn, kPgUp, kHome, kEnd, 'x'};
      unsigned seed = 27;
      int topLine = 1;
      for (int step = 1; step <= 40; ++step) {
        seed = seed * 1103515245u + 12345u;
        int k = static_cast<int>((seed >> 16) % 7);
        // Down more often, so that the view gets to the end and beyond.
        if ((seed >> 8) % 3 == 0) k = 0;
        s.pane->sendKeys(keys[k]);
        topLine = viewerTopLineAfter(codes[k], static_cast<int16>(topLine), 45);
        ASSERT_TRUE(test::eventually([&] { return s.pane->screen() == whole(topLine); }))
            << "step " << step << ", " << keys[k] << ":\n" << s.pane->screen();
        if (step % 10 != 0) continue;
        auto drawn = [&] {
          return std::string(term) == "vt100" ? s.pane->screenCellByCell()
                                              : s.pane->screenWithAttributes(true);
        };
        std::string keyByKey = drawn();
        s.pane->resize(60, 20);
        ASSERT_TRUE(test::eventually([&] { return s.pane->screen() == noticeIn(60, 20); }));
        s.pane->resize(columns, rows);
        ASSERT_TRUE(test::eventually([&] { return s.pane->screen() == whole(topLine); }));
        EXPECT_EQ(drawn(), keyByKey) << "step " << step;
      }
      s.pane->sendKeys("Escape");
      ASSERT_TRUE(test::eventually([&] { return s.has("talo-started"); })) << s.pane->screen();
    }
  }
}

// The program on a plain pseudo-terminal of its own (no terminal emulator
// between): every byte it writes, as written.
struct OnPseudoTerminal {
  test::PseudoTerminal terminal;
  pid_t pid = -1;
  std::string out;

  // locale: the environment's LC_ALL (and LANG); localePath: LOCPATH, where
  // it is not an installed one.
  OnPseudoTerminal(const test::ScratchDir& dir, const std::string& term,
                   const std::string& locale = "C", const std::string& localePath = "",
                   bool stderrOnTerminal = false) {
    pid = ::fork();
    if (pid == 0) {
      ::setsid();
      ::ioctl(terminal.slave(), TIOCSCTTY, 0);
      ::dup2(terminal.slave(), 0);
      ::dup2(terminal.slave(), 1);
      int err = ::open((dir.path() + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ::dup2(stderrOnTerminal ? terminal.slave() : err, 2);
      ::setenv("TERM", term.c_str(), 1);
      ::setenv("LC_ALL", locale.c_str(), 1);
      ::setenv("LANG", locale.c_str(), 1);
      if (!localePath.empty()) ::setenv("LOCPATH", localePath.c_str(), 1);
      if (::chdir(dir.path().c_str()) != 0) ::_exit(125);
      ::execl(test::kProgram.c_str(), "willasm", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~OnPseudoTerminal() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // Reads what comes until condition holds.
  bool until(const std::function<bool()>& condition) {
    return test::eventually([&] {
      out += terminal.output(0);
      return condition();
    });
  }
  // Where text stands in what was written from `from` on (npos: not yet).
  std::size_t find(const std::string& text, std::size_t from = 0) const { return out.find(text, from); }
};

// On a plain pseudo-terminal in the C locale: the terminal is asked where
// its cursor stands; a one-line move and a page change send few bytes;
// nothing above 127 is sent, with accented letters and box drawing in the
// document.
TEST(PlainTerminal, CLocaleViewerBytes) {
  test::ScratchDir dir;
  dir.copyFrom(test::goldenDir("screen-will-pages"));
  accentedName(dir);
  dir.write("TALO", "#!/bin/sh\ntouch talo-started\n");
  ::chmod((dir.path() + "/TALO").c_str(), 0755);
  OnPseudoTerminal p(dir, "xterm-256color");
  ASSERT_TRUE(p.until([&] { return p.find("\x1b[6n") != std::string::npos; })) << p.out;
  p.terminal.type("\x1b[25;1R");
  ViewerScreen view;
  // The row the Down key brings in: the document's line 25.
  std::string row25 = view.at(2).substr(view.at(2).rfind('\n', view.at(2).size() - 2) + 1);
  row25.pop_back();
  row25.resize(80, ' ');
  ASSERT_TRUE(p.until([&] { return p.find("To Quit: Esc") != std::string::npos; })) << p.out;
  p.terminal.type("\x1b[B");
  // Default colours, then row 2 deleted: the move's write begins.
  const std::string moveStarts = "\x1b(B\x1b[m\x1b[39;49m\x1b[2;1H\x1b[M";
  std::size_t start = 0, end = 0;
  ASSERT_TRUE(p.until([&] {
    start = p.find(moveStarts);
    end = start == std::string::npos ? start : p.find(row25, start);
    return end != std::string::npos;
  })) << p.out;
  EXPECT_LE(end + row25.size() - start, 400u) << "a one-line move";
  // PgDn, then Esc, whose hand-back shows the cursor first.
  std::size_t mark = end + row25.size();
  p.terminal.type("\x1b[6~\x1b");
  std::size_t shown = 0;
  ASSERT_TRUE(p.until([&] { return (shown = p.find("\x1b[?25h", mark)) != std::string::npos; }));
  EXPECT_LE(shown - mark, 2200u) << "a page change";
  ASSERT_TRUE(test::eventually([&] { return dir.exists("talo-started"); }));
  auto high = std::find_if(p.out.begin(), p.out.end(), [](char c) { return c & 0x80; });
  EXPECT_EQ(high, p.out.end()) << "byte " << int(static_cast<unsigned char>(*high)) << " at "
                               << high - p.out.begin();
}

// In a Latin-1 locale the letters it has are sent as its own bytes, the
// box drawing and the shade through line drawing, and nothing else above
// 127 (none of the C1 control codes 128 to 159).
TEST(PlainTerminal, Latin1ViewerBytes) {
  test::ScratchDir locales;
  std::string made = test::shellOutput("localedef -i en_US -f ISO-8859-1 " +
                                       test::shellQuoted(locales.path() + "/en_US.ISO-8859-1") +
                                       " 2>&1; echo status=$?");
  ASSERT_NE(made.find("status=0"), std::string::npos)
      << "a Latin-1 locale is needed (scripts/deps.sh installs locales): " << made;
  test::ScratchDir dir;
  dir.copyFrom(test::goldenDir("screen-will-pages"));
  accentedName(dir);
  dir.write("TALO", "#!/bin/sh\ntouch talo-started\n");
  ::chmod((dir.path() + "/TALO").c_str(), 0755);
  OnPseudoTerminal p(dir, "xterm-256color", "en_US.ISO-8859-1", locales.path());
  ASSERT_TRUE(p.until([&] { return p.find("\x1b[6n") != std::string::npos; })) << p.out;
  p.terminal.type("\x1b[25;1R");
  ASSERT_TRUE(p.until([&] { return p.find("To Quit: Esc") != std::string::npos; })) << p.out;
  p.terminal.type("\x1b");
  ASSERT_TRUE(test::eventually([&] { return dir.exists("talo-started"); }));
  p.until([] { return true; });
  EXPECT_NE(p.find("Marg\xf1r\xdft \x1b(0lqa\x1b(B Doe"), std::string::npos) << p.out;
  for (unsigned char c : p.out) ASSERT_FALSE(c >= 128 && c < 160) << int(c);
}

// The line that names a failure stands on the terminal after it is given
// back: in the C locale its bytes above 127 (here from the setting it
// quotes) come as look-alikes too, one character each.
TEST(PlainTerminal, CLocaleFailureLineSendsOnlyAscii) {
  test::ScratchDir dir;
  dir.copyFrom(test::goldenDir("printer-draft"));
  test::ScopedEnvironment port("WILLASM_LPT1", "/no-such-dir\xa4\xc4\xbf\xc3\xa9/lpt1");
  OnPseudoTerminal p(dir, "xterm-256color", "C", "", true);
  ASSERT_TRUE(p.until([&] { return p.find("\x1b[6n") != std::string::npos; })) << p.out;
  p.terminal.type("\x1b[25;1R");
  // Enter through the prompts to the error screen, and once more to end.
  ASSERT_TRUE(p.until([&] {
    if (p.find("Error Number") != std::string::npos) return true;
    p.terminal.type("\r");
    return false;
  })) << p.out;
  p.terminal.type("\r");
  int status = 0;
  ASSERT_TRUE(test::eventually([&] { return ::waitpid(p.pid, &status, WNOHANG) == p.pid; }));
  p.pid = -1;
  p.until([] { return true; });
  EXPECT_NE(p.find("LPT1 (/no-such-dirn-++-/lpt1): file not found"), std::string::npos) << p.out;
  auto high = std::find_if(p.out.begin(), p.out.end(), [](char c) { return c & 0x80; });
  EXPECT_EQ(high, p.out.end()) << p.out;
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
