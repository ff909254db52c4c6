// The continue-or-return prompt and its callers in the run: the replace
// warning for Will.TXT, the interrupt key, and the answer R everywhere.
#include <gtest/gtest.h>

#include <chrono>

#include "run/run_cases.h"

namespace willasm {
namespace {

using test::RowText;
using namespace layout;

constexpr const char* kTextCase = "textfile-affform2";
constexpr const char* kScreenCase = "screen-will-pages";
constexpr const char* kSheetCase = "printer-single-sheet";

// Expected rows of one prompt, for screenWith. Just the first two lines vary between prompts; the
// second stands one row below the first, and the R and C lines are fixed. Since screenWith leaves
// all other rows empty, comparing with its result also proves that nothing else is on the screen.
std::vector<RowText> promptRows(const std::string& line1, const std::string& line2) {
  return {{kPromptLineRow, kPromptLineColumn, line1},
          {kPromptLineRow + 1, kPromptLineColumn, line2},
          {kAnswerRRow, kAnswerPressColumn, "Press R to return to main program ... "},
          {kAnswerCRow, kAnswerPressColumn, "Press C to continue with document assembly ... "}};
}

TEST(ContinueOrReturn, TextsPositionsColoursAndRedrawAfterAnUnacceptedKey) {
  for (int colour : {1, 0}) {
    SCOPED_TRACE(colour ? "colour screen" : "monochrome");
    test::PhotographedSystem p;
    test::copyGoldenCase(p.sys, kTextCase);
    // Written after the copy, so that it takes the place of the case's own WillData.ZEP and
    // carries the colour setting of this pass.
    p.sys.dir.write("WillData.ZEP", test::CaseFileBuilder().target(2).colourScreen(colour).build());
    // An existing Will.TXT is what brings up the replace warning, the prompt under test here.
    p.sys.dir.write("Will.TXT", "old");
    // Esc and x are refused with the tone; a cursor key is not an answer at
    // all and passes silently; lower-case c continues.
    for (int key : {platform::keys::kEsc, int{'x'}, platform::keys::kUp, int{'c'}})
      p.keyboard.push(key);
    willasm::Run run(p.platform);
    ASSERT_EQ(run.main(), 0) << p.sys.diagnostics.str();

    // One shot for each key pushed, the cursor key included, because the shot is taken on entry to
    // readKey. Shot 0 therefore shows the prompt as first drawn, before any answer.
    ASSERT_EQ(p.keyboard.shots.size(), 4u);
    const platform::FakeScreen& shown = p.keyboard.shots[0];
    EXPECT_EQ(shown.text(), test::screenWith(promptRows(test::kReplaceLine1,
                                                        "(You may return to main program to avoid this.)")));
    // Goes over every cell of the prompt box, blanks included. The background is light grey
    // throughout; the foreground is red just for the key labels of the two answer rows, and then
    // only on a colour screen.
    for (int row = kPromptTop; row <= kPromptBottom; ++row) {
      for (int col = kPromptLeft; col < kPromptLeft + kPromptWidth; ++col) {
        // The label runs from kAnswerKeyColumn up to, but not including, kAnswerTextColumn.
        bool label = (row == kAnswerRRow || row == kAnswerCRow) && col >= kAnswerKeyColumn &&
                     col < kAnswerTextColumn;
        const platform::Cell& c = shown.cell(row, col);
        EXPECT_EQ(c.foreground, label && colour ? platform::kRed : platform::kBlack) << row << "," << col;
        EXPECT_EQ(c.background, platform::kLightGrey) << row << "," << col;
      }
    }
    // Esc and x give one tone each. The prompt is drawn three times: once at first and once more
    // after each of those two. The cursor key costs a key read but neither a tone nor a redraw.
    EXPECT_EQ(p.sys.screen.tones(), 2);
    EXPECT_EQ(test::promptsShown(p.sys.screen, test::kReplaceLine1), 3);
    EXPECT_TRUE(test::promptAreaBlank(p.sys.screen));
  }
}

TEST(ReplaceWarning, AnExistingWillTxtIsReplacedOnlyAfterC) {
  // The space after \xB1 is needed: a hex escape takes in every hex digit that follows, and the c
  // of "contents" is one. The high byte, the CR LF and the final \x1A make the comparison below
  // one of exact bytes, not just of readable text.
  const std::string old = "old \xB1 contents\r\n\x1A";
  struct Row {
    const char* existing;  // nullptr: no Will.TXT
    // 0 means that no key is pushed, for the row where no prompt is expected.
    int key;
    bool replaced;
  } rows[] = {
      {nullptr, 0, true}, {"Will.TXT", 'C', true}, {"will.txt", 'c', true},
      {"Will.TXT", 'R', false}, {"WILL.TXT", 'r', false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.existing ? r.existing : "none") + " " + char(r.key));
    test::FakeSystem sys;
    test::copyGoldenCase(sys, kTextCase);
    if (r.existing) sys.dir.write(r.existing, old);
    if (r.key) sys.keyboard.push(r.key);
    willasm::Run run(sys.platform);
    ASSERT_EQ(run.main(), 0) << sys.diagnostics.str();
    EXPECT_EQ(sys.launcher.starts(), 1);
    EXPECT_EQ(test::promptsShown(sys.screen, test::kReplaceLine1), r.existing ? 1 : 0);
    // The file is read back under the spelling it was created with, so a C on "will.txt" must
    // leave the new text under that name. With no file there before, the name is the run's own,
    // Will.TXT.
    std::string name = r.existing ? r.existing : "Will.TXT";
    EXPECT_EQ(sys.dir.read(name), r.replaced ? test::goldenExpected(kTextCase, "Will.TXT") : old);
    if (!r.replaced) {
      // R: nothing assembled.
      EXPECT_EQ(run.state().progressTotal, 0);
    }
  }
}

// The number of interrupt checks an uninterrupted run of a case makes.
long checksOfRun(const char* name) {
  test::FakeSystem sys;
  test::copyGoldenCase(sys, name);
  willasm::Run run(sys.platform);
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function that returns long.
  EXPECT_EQ(run.main(), 0);
  return sys.keyboard.checks();
}

// The document the run holds for the screen, as one string to set against the golden screen.txt.
// Lines are numbered from 1, and each one, the last included, ends in a newline.
std::string screenDocumentText(const willasm::Run& run) {
  std::string out;
  for (int n = 1; n <= run.screenDocument().screenLineCount; ++n)
    out += run.screenDocument().line(n) + "\n";
  return out;
}

TEST(InterruptKey, AnsweredCAnywhereTheRunGivesTheSameOutput) {
  for (const char* name : {kTextCase, kScreenCase}) {
    long checks = checksOfRun(name);
    // Keeps the points below distinct and in range. With 21 checks, the smallest number let
    // through, they are 1, 2, 4, 10, 14, 20 and 21.
    ASSERT_GT(checks, 20) << name;
    // From the case data step to the last line, and some points between.
    for (long at : {1L, 2L, checks / 5, checks / 2, checks - 7, checks - 1, checks}) {
      SCOPED_TRACE(std::string(name) + " interrupted at check " + std::to_string(at));
      test::FakeSystem sys;
      test::copyGoldenCase(sys, name);
      sys.keyboard.interruptAtCheck(at);
      sys.keyboard.push('C');
      willasm::Run run(sys.platform);
      ASSERT_EQ(run.main(), 0) << sys.diagnostics.str();
      EXPECT_EQ(test::promptsShown(sys.screen, test::kInterruptLine1), 1);
      // The one C was used up by the interrupt prompt. No Will.TXT is placed beforehand, so no
      // replace warning competes for it.
      EXPECT_EQ(sys.keyboard.pending(), 0u);
      EXPECT_EQ(sys.launcher.starts(), 1);
      // The text case leaves its result in a file, while the screen case keeps it in the run's
      // screen document, so each is compared at its own place.
      if (std::string(name) == kTextCase) {
        EXPECT_EQ(sys.dir.read("Will.TXT"), test::goldenExpected(name, "Will.TXT"));
        EXPECT_TRUE(test::promptAreaBlank(sys.screen));
      } else {
        EXPECT_EQ(screenDocumentText(run), test::goldenExpected(name, "screen.txt"));
      }
    }
  }
}

TEST(InterruptKey, AnsweredRTheRunStopsThereAndHandsBack) {
  // Counted on a full run, so that the fractions below fall inside the assembly however long the
  // case is.
  long checks = checksOfRun(kTextCase);
  for (bool hadOne : {false, true}) {
    for (long at : {1L, checks / 3, checks / 2, checks - 1}) {
      SCOPED_TRACE("interrupted at check " + std::to_string(at) +
                   (hadOne ? ", Will.TXT there before" : ""));
      test::FakeSystem sys;
      test::copyGoldenCase(sys, kTextCase);
      if (hadOne) sys.dir.write("Will.TXT", "the old will\r\n");
      if (hadOne) sys.keyboard.push('C');  // the replace warning
      sys.keyboard.interruptAtCheck(at);
      // The checks below look at the return value, the hand-back and the files on disk, not at
      // which prompt took which key.
      sys.keyboard.push('r');
      willasm::Run run(sys.platform);
      ASSERT_EQ(run.main(), 0) << sys.diagnostics.str();
      EXPECT_EQ(sys.launcher.starts(), 1);
      // A document cut short is no document: the old Will.TXT (or none)
      // stays, and no temporary file is left.
      if (hadOne) {
        EXPECT_EQ(sys.dir.read("Will.TXT"), "the old will\r\n");
      } else {
        EXPECT_FALSE(sys.dir.exists("Will.TXT"));
      }
      // The complete directory in byte order: any extra name, such as a temporary file, fails the
      // comparison. Will.TXT belongs at index 6, after WILL.ZEP because capitals sort before small
      // letters, and before WillData.ZEP because '.' sorts before 'D'.
      std::vector<std::string> files = {"AFF0.ZEP",  "AFF1.ZEP", "AFF2.ZEP",    "DOCPAR.ZEP",
                                        "INSTR.ZEP", "WILL.ZEP", "WillData.ZEP"};
      if (hadOne) files.insert(files.begin() + 6, "Will.TXT");
      EXPECT_EQ(sys.dir.names(), files);
    }
  }
}

// The interrupt key while a print command takes its time (here: never ends
// after its stream): the wait inside the printer stream asks, and R gives
// the stream up, ends the command and hands back.
TEST(InterruptKey, AnsweredRWhileThePrinterWaitsTheCommandEndsAndTheRunHandsBack) {
  test::FakeSystem sys;
  test::copyGoldenCase(sys, "printer-draft");
  test::ScratchDir job;
  // The steps of the command matter. cat ends only at the end of its input, so the pid file
  // appears after the whole stream is stored. exec then puts sleep in the place of the shell under
  // the same process id, so the number in the file is that of the process still running.
  platform::DevicePrinterPorts ports(
      {"|cd '" + job.path() + "' && cat > stream; echo $$ > pid; exec sleep 1000", "", ""},
      std::chrono::seconds(60));
  // F10 counts as pressed once the command has taken the whole stream.
  struct PressedWhilePrinting : platform::FakeKeyboard {
    const test::ScratchDir& job;
    // Latches the press, so that it is reported once; otherwise the interrupt would be raised
    // again at every later check while the pid file exists.
    bool pressed = false;
    explicit PressedWhilePrinting(const test::ScratchDir& j) : job(j) {}
    bool takeInterrupt() override {
      // The shell creates the pid file before echo fills it, so existence alone is not enough: the
      // file must also have contents.
      bool now = !pressed && job.exists("pid") && !job.read("pid").empty();
      pressed = pressed || now;
      // The base class is called first, so its own handling of the check takes place each time;
      // with the operands swapped, || would skip it when now is true.
      return FakeKeyboard::takeInterrupt() || now;
    }
  } keyboard(job);
  keyboard.push('R');
  platform::Platform platform{sys.screen, keyboard,  sys.clock,      sys.launcher,
                              sys.files,  ports,     sys.diagnostics};
  willasm::Run run(platform);
  ASSERT_EQ(run.main(), 0) << sys.diagnostics.str();
  EXPECT_EQ(test::promptsShown(sys.screen, test::kInterruptLine1), 1);
  // The stream is complete although the answer was R, because the key counts as pressed only after
  // cat has finished.
  EXPECT_EQ(job.read("stream"), test::goldenExpected("printer-draft", "printer.bin"));
  EXPECT_TRUE(test::processEnded(job.read("pid")));
  EXPECT_EQ(sys.launcher.starts(), 1);
}

TEST(InterruptKey, PressedWhileAPromptIsUpItIsNotActedOn) {
  test::FakeSystem sys;
  test::copyGoldenCase(sys, kTextCase);
  sys.dir.write("Will.TXT", "old");
  // x holds the scripted F10 back until the replace warning is up.
  sys.keyboard.push('x');
  sys.keyboard.push(platform::keys::kF10);
  sys.keyboard.push('C');
  willasm::Run run(sys.platform);
  ASSERT_EQ(run.main(), 0);
  // Two drawings, the first and the one after the refused x. F10 adds no third drawing and does
  // not lead to the interrupt prompt either.
  EXPECT_EQ(test::promptsShown(sys.screen, test::kReplaceLine1), 2);
  EXPECT_EQ(test::promptsShown(sys.screen, test::kInterruptLine1), 0);
  EXPECT_EQ(sys.dir.read("Will.TXT"), test::goldenExpected(kTextCase, "Will.TXT"));
}

TEST(ContinueOrReturn, RAtEachPromptHandsBackAtOnce) {
  struct Row {
    const char* what;
    const char* caseName;
    // First line of the prompt that R answers; it must have been drawn exactly once.
    const char* line1;
    std::vector<int> keys;  // the answers before R
    // Extra preparation after the case is copied, or nullptr for none. The lambdas capture
    // nothing, which is what lets them convert to a plain function pointer.
    void (*setUp)(test::FakeSystem&);
    // The interrupt check at which the key is pressed, or 0 for no interruption. A case must make
    // at least that many checks, or the prompt expected in line1 never comes up.
    long interruptAt;
  } rows[] = {
      {"replace warning", kTextCase, test::kReplaceLine1, {},
       [](test::FakeSystem& s) { s.dir.write("Will.TXT", "old"); }, 0},
      {"interruption, Will.TXT", kTextCase, test::kInterruptLine1, {}, nullptr, 40},
      {"interruption, screen", kScreenCase, test::kInterruptLine1, {}, nullptr, 40},
      {"first sheet", kSheetCase, "Ready to print first page.", {}, nullptr, 0},
      {"later sheet", kSheetCase, "Page completed...", {'C'}, nullptr, 0},
      {"printer not ready", kSheetCase, test::kPrinterLine1, {},
       [](test::FakeSystem& s) { s.printers.setStatus(0, platform::printer_status::kNoSuchPort); }, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    test::FakeSystem sys;
    test::copyGoldenCase(sys, r.caseName);
    if (r.setUp) r.setUp(sys);
    if (r.interruptAt) sys.keyboard.interruptAtCheck(r.interruptAt);
    for (int k : r.keys) sys.keyboard.push(k);
    sys.keyboard.push('R');
    sys.keyboard.push('C');  // never read: nothing comes after R
    willasm::Run run(sys.platform);
    ASSERT_EQ(run.main(), 0) << sys.diagnostics.str();
    // The one key left is the C pushed after R, which shows that no later prompt read an answer.
    EXPECT_EQ(sys.keyboard.pending(), 1u);
    EXPECT_EQ(test::promptsShown(sys.screen, r.line1), 1);
    EXPECT_EQ(sys.launcher.starts(), 1);
    EXPECT_FALSE(sys.keyboard.armed());
    EXPECT_TRUE(test::promptAreaBlank(sys.screen));
    EXPECT_EQ(sys.screen.clears(), 0) << "neither the viewer nor the error screen";
  }
}

// R at the last sheet prompt, with a print command that takes its time: the
// close waits for the command to take the whole job, and does not give it
// up for the R already given.
TEST(ContinueOrReturn, RAfterTheLastPageWaitsForASlowPrintCommand) {
  test::FakeSystem sys;
  test::copyGoldenCase(sys, kSheetCase);
  test::ScratchDir job;
  // The command leaves its input unread for 0.3 seconds, so the R is likely to be given while the
  // job is still waiting to be taken.
  platform::DevicePrinterPorts ports(
      {"|cd '" + job.path() + "' && sleep 0.3; cat > stream", "", ""}, std::chrono::seconds(60));
  // Five answers carry the run past the first-sheet prompt and the prompts between pages, so that
  // R is the sixth. The number is tied to the page count of the case: with one page more, R would
  // fall on "Page completed..." and the last prompt would not be shown.
  for (int i = 0; i < 5; ++i) sys.keyboard.push('C');
  sys.keyboard.push('R');  // at "Last page completed."
  platform::Platform platform{sys.screen, sys.keyboard, sys.clock,      sys.launcher,
                              sys.files,  ports,        sys.diagnostics};
  willasm::Run run(platform);
  ASSERT_EQ(run.main(), 0) << sys.diagnostics.str();
  EXPECT_EQ(test::promptsShown(sys.screen, "Last page completed."), 1);
  EXPECT_EQ(job.read("stream"), test::goldenExpected(kSheetCase, "printer.bin"));
  EXPECT_EQ(sys.launcher.starts(), 1);
}

// A sheet prompt says the page is complete: it has gone to the printer by
// then, not only into a buffer.
TEST(SheetPrompt, ThePageIsSentBeforeThePromptAsksForTheNextSheet) {
  struct WatchingKeyboard : platform::FakeKeyboard {
    const platform::MemoryPrinterPorts* printers = nullptr;
    std::vector<std::pair<std::size_t, std::size_t>> seen;  // written, flushed
    int readKey() override {
      // Taken before the key is handed over, so the pair describes the printer at the moment the
      // prompt waits.
      seen.emplace_back(printers->written(0).size(), printers->flushed(0));
      return FakeKeyboard::readKey();
    }
  };
  test::FakeSystem sys;
  WatchingKeyboard keyboard;
  // Must be set before the run starts, since readKey uses the pointer without a test.
  keyboard.printers = &sys.printers;
  for (int i = 0; i < 100; ++i) keyboard.push('C');
  platform::Platform platform{sys.screen, keyboard,     sys.clock,      sys.launcher,
                              sys.files,  sys.printers, sys.diagnostics};
  test::copyGoldenCase(sys, kSheetCase);
  willasm::Run run(platform);
  ASSERT_EQ(run.main(), 0);
  // Guards the loop below, which would pass without checking anything if no key had been read.
  ASSERT_GT(keyboard.seen.size(), 2u);
  for (const auto& [written, flushed] : keyboard.seen) EXPECT_EQ(flushed, written);
}

// R cuts a print job short, and a job cut short is abandoned (a spooler
// must not print it as whole); after the last page the job is whole, and
// R finishes it.
TEST(ContinueOrReturn, RAfterTheLastPageFinishesThePrintJob) {
  // Counts the sheet prompts of all three kinds by their first lines, which gives the number of
  // answers a complete print run needs.
  auto sheetPrompts = [](const test::FakeSystem& sys) {
    return test::promptsShown(sys.screen, "Ready to print first page.") +
           test::promptsShown(sys.screen, "Page completed...") +
           test::promptsShown(sys.screen, "Last page completed.");
  };
  long all = 0;
  {
    test::FakeSystem sys;
    test::copyGoldenCase(sys, kSheetCase);
    for (int i = 0; i < 100; ++i) sys.keyboard.push('C');
    willasm::Run run(sys.platform);
    ASSERT_EQ(run.main(), 0);
    all = sheetPrompts(sys);
    // With at least three prompts, the one before the last still has a C ahead of it.
    ASSERT_GT(all, 2);
  }
  // R at the last prompt, and at the one before it.
  for (long at : {all, all - 1}) {
    SCOPED_TRACE("R at sheet prompt " + std::to_string(at) + " of " + std::to_string(all));
    test::FakeSystem sys;
    test::copyGoldenCase(sys, kSheetCase);
    // One C for each earlier prompt, so that R is answer number at: for at = 6, five C's and then
    // R.
    for (long i = 1; i < at; ++i) sys.keyboard.push('C');
    sys.keyboard.push('R');
    willasm::Run run(sys.platform);
    ASSERT_EQ(run.main(), 0) << sys.diagnostics.str();
    EXPECT_EQ(test::promptsShown(sys.screen, "Last page completed."), at == all ? 1 : 0);
    EXPECT_EQ(sys.printers.opens(0), 1);
    // The port is opened once in both cases, but a normal close is counted only for the whole job;
    // a job cut short must not show up as closed.
    EXPECT_EQ(sys.printers.closes(0), at == all ? 1 : 0);
    if (at == all) {
      EXPECT_EQ(sys.printers.written(0), test::goldenExpected(kSheetCase, "printer.bin"));
    }
  }
}

// What reaches the terminal is what stood on the screen at its last flush.
// At every key read the program waits on: whether the terminal shows all
// that was drawn, and how many flushes (writes to the terminal) there were.
class TerminalView : public platform::Screen {
 public:
  void moveCursor(int row, int column) override { drawn.moveCursor(row, column); }
  void write(std::string_view text) override { drawn.write(text); }
  void setColours(int foreground, int background) override {
    drawn.setColours(foreground, background);
  }
  void setCursorVisible(bool visible) override { drawn.setCursorVisible(visible); }
  void clear() override { drawn.clear(); }
  void bell() override { drawn.bell(); }
  void tone(int hertz, int milliseconds) override { drawn.tone(hertz, milliseconds); }
  void flush() override {
    // Copies the whole drawn screen, so shown stays at this state while later writes change only
    // drawn. The two differ whenever something has been drawn since the last flush.
    shown = drawn;
    ++flushes;
  }
  platform::FakeScreen drawn, shown;
  int flushes = 0;
};

struct KeyReadsOnTerminal {
  struct Read {
    int flushes;
    bool allShown;
  };
  struct Keyboard : platform::FakeKeyboard {
    TerminalView* view = nullptr;
    std::vector<Read> reads;
    int readKey() override {
      // Recorded before the key is taken, so it tells what the user could see while the program
      // waited. The comparison is of text and leaves colours out.
      reads.push_back({view->flushes, view->shown.text() == view->drawn.text()});
      return FakeKeyboard::readKey();
    }
  };
  test::FakeSystem sys;
  TerminalView view;
  Keyboard keyboard;
  // Declared after the screen and the keyboard because members are constructed in order of
  // declaration, and the platform is built from both.
  platform::Platform platform{view,      keyboard,     sys.clock,      sys.launcher,
                              sys.files, sys.printers, sys.diagnostics};
  KeyReadsOnTerminal() { keyboard.view = &view; }
};

TEST(ContinueOrReturn, EachPromptReachesTheTerminalInOneWrite) {
  {
    SCOPED_TRACE("replace warning, drawn again after a refused key");
    KeyReadsOnTerminal t;
    test::copyGoldenCase(t.sys, kTextCase);
    t.sys.dir.write("Will.TXT", "old");
    t.keyboard.push('x');
    t.keyboard.push('C');
    willasm::Run run(t.platform);
    ASSERT_EQ(run.main(), 0);
    ASSERT_EQ(t.keyboard.reads.size(), 2u);
    // A single flush by the time of the first read means that the box and its texts went out
    // together; the redraw after x adds exactly one more.
    EXPECT_EQ(t.keyboard.reads[0].flushes, 1);
    EXPECT_EQ(t.keyboard.reads[1].flushes, 2);
    for (const auto& r : t.keyboard.reads) EXPECT_TRUE(r.allShown);
  }
  {
    SCOPED_TRACE("error screen");
    KeyReadsOnTerminal t;
    // No case files are copied, so the run fails to find its input and ends on the error screen,
    // which waits for one key.
    willasm::Run run(t.platform);
    EXPECT_EQ(run.main(), kErrFileNotFound);
    ASSERT_EQ(t.keyboard.reads.size(), 1u);
    EXPECT_EQ(t.keyboard.reads[0].flushes, 1);
    EXPECT_TRUE(t.keyboard.reads[0].allShown);
  }
  {
    SCOPED_TRACE("sheet prompts between the progress steps");
    KeyReadsOnTerminal t;
    test::copyGoldenCase(t.sys, kSheetCase);
    for (int i = 0; i < 100; ++i) t.keyboard.push('C');
    willasm::Run run(t.platform);
    ASSERT_EQ(run.main(), 0);
    ASSERT_GT(t.keyboard.reads.size(), 2u);
    // No flush counts here, as the progress steps between the prompts may flush too; what matters
    // is that nothing drawn is still held back when a key is awaited.
    for (const auto& r : t.keyboard.reads) EXPECT_TRUE(r.allShown);
    EXPECT_EQ(t.view.shown.text(), t.view.drawn.text());
  }
}

TEST(WithoutATerminal, PromptAndErrorScreenTextsArePlainMessages) {
  test::FakeSystem sys;
  sys.screen.setDrawn(false);
  test::copyGoldenCase(sys, kTextCase);
  sys.dir.write("Will.TXT", "old");
  sys.keyboard.push('x');
  sys.keyboard.push('C');
  willasm::Run run(sys.platform);
  ASSERT_EQ(run.main(), 0);
  std::vector<std::string> prompt = {test::kReplaceLine1,
                                     "(You may return to main program to avoid this.)",
                                     "Press R to return to main program ... ",
                                     "Press C to continue with document assembly ... "};
  // The refused x makes the prompt appear again, so its four lines are expected twice, in the same
  // order.
  std::vector<std::string> twice = prompt;
  twice.insert(twice.end(), prompt.begin(), prompt.end());
  EXPECT_EQ(sys.screen.plainMessages(), twice);

  // An empty directory again, to reach the error screen with drawing turned off.
  test::FakeSystem failing;
  failing.screen.setDrawn(false);
  willasm::Run missing(failing.platform);
  EXPECT_EQ(missing.main(), kErrFileNotFound);
  EXPECT_EQ(failing.screen.plainMessages(),
            (std::vector<std::string>{"An Error Has Occurred...", "CHECK DISK OR DRIVE",
                                      "Error Number 53", "Press Enter to end program..."}));
}

}  // namespace
}  // namespace willasm
