// Print runs through the print service, on a print service of the test's
// own: the printer check holds the run at its prompt with the queue's
// problem in the service's words; a job handed over ends the run at once,
// also held, or behind another; single sheets ask nothing; the queue's
// paper.
#include <gtest/gtest.h>

#include <functional>

#include "platform/printing/printer.h"
#include "run/run.h"
#include "run_cases.h"
#include "support/fixtures.h"
#include "support/golden_inputs.h"
#include "support/pdf_readback.h"
#include "support/print_service.h"
#include "support/shell.h"

namespace willasm {
namespace {

constexpr int kPending = 3, kHeld = 4, kCompleted = 9;

// Runs a step of the test (the user enabling the queue) before each key.
class KeyboardWithAHand : public platform::FakeKeyboard {
 public:
  int readKey() override {
    if (beforeKey) beforeKey();
    return FakeKeyboard::readKey();
  }
  std::function<void()> beforeKey;
};

// A row of the screen without its trailing blanks.
std::string rowText(const platform::FakeScreen& screen, int row) {
  std::string text = screen.row(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A run of a golden case on the fake platform but for the ports, all three
// attached to target.
struct ServiceRun {
  test::FakeSystem sys;
  KeyboardWithAHand keyboard;
  platform::DevicePrinterPorts ports;
  platform::Platform platform{sys.screen, keyboard, sys.clock,      sys.launcher,
                              sys.files,  ports,    sys.diagnostics};
  ServiceRun(const std::string& golden, const std::string& target)
      : ports({target, target, target}) {
    test::placeGoldenInputs(golden, sys.dir);
  }
  int run() {
    willasm::Run run(platform);
    return run.main();
  }
};

TEST(PrintServiceRun, AStoppedQueueHoldsTheRunAtThePromptAndCPrintsItOnceEnabled) {
  test::PrintService service(std::vector<test::QueueSetting>{{"officeq", {"Option media A4"}}});
  if (!service.running()) GTEST_SKIP() << service.why();
  test::ScopedEnvironment paper("WILLASM_PAPER", nullptr);
  service.setEnabled("officeq", false, "paper jam in tray 2");

  ServiceRun r("example-printer", "cups:officeq");
  std::string detail, words;
  r.keyboard.push('C');
  r.keyboard.beforeKey = [&] {
    detail = rowText(r.sys.screen, layout::kNoticeRow);
    words = rowText(r.sys.screen, layout::kProblemWordsRow);
    service.setEnabled("officeq", true);
  };
  ASSERT_EQ(r.run(), 0) << r.sys.diagnostics.str();
  EXPECT_EQ(test::promptsShown(r.sys.screen, test::kPrinterLine1), 1);
  EXPECT_EQ(r.keyboard.pending(), 0u);
  EXPECT_EQ(detail, std::string(34, ' ') + "Printer not responding");
  EXPECT_EQ(words, std::string(6, ' ') + "officeq is stopped: paper jam in tray 2");

  std::vector<test::SavedJob> jobs = service.awaitSavedJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].name, "Will of Eleanor Ruth Marsh");
  EXPECT_EQ(jobs[0].format, "application/pdf");
  EXPECT_NE(jobs[0].options.find("media=A4"), std::string::npos) << jobs[0].options;
  test::PdfReadback back = test::readPdfBytes(jobs[0].document);
  EXPECT_NEAR(back.widthPt, 595.276, 0.01);
  EXPECT_EQ(back.title, "Will of Eleanor Ruth Marsh");
  ASSERT_EQ(back.outline.size(), 4u);
  EXPECT_EQ(back.outline[1].first, "Will of Eleanor Ruth Marsh");
}

// The prompt names the queue and gives the service's words, on the screen
// and in the plain lines of a run without a terminal.
TEST(PrintServiceRun, ThePrinterPromptSaysWhatIsWrongWithTheQueue) {
  struct Row {
    const char* target;
    const char* words;
  };
  std::vector<Row> rows = {
      {"cups:stoppedq", "stoppedq is stopped: paper jam in tray 2"},
      {"cups:rejectingq?raw", "rejectingq rejects jobs: toner ordered, back on Monday"},
      {"cups:nosuchq", "no queue named nosuchq"},
  };
  {
    test::PrintService service(
        std::vector<test::QueueSetting>{{"stoppedq", {}}, {"rejectingq", {}}});
    if (!service.running()) GTEST_SKIP() << service.why();
    service.setEnabled("stoppedq", false, "paper jam in tray 2");
    service.setAccepting("rejectingq", false, "toner ordered, back on Monday");
    for (const Row& row : rows) {
      SCOPED_TRACE(row.target);
      ServiceRun r("example-printer", row.target);
      std::string words;
      r.keyboard.beforeKey = [&] { words = rowText(r.sys.screen, layout::kProblemWordsRow); };
      r.keyboard.push('R');
      EXPECT_EQ(r.run(), 0);
      EXPECT_EQ(words, std::string(6, ' ') + row.words);
      EXPECT_TRUE(service.savedJobs().empty());
    }
    // The program itself, without a terminal: the plain lines.
    test::ScratchDir dir;
    test::placeGoldenInputs("example-printer", dir);
    dir.write("TALO", "#!/bin/sh\n");
    std::string out = test::shellOutput("cd " + test::shellQuoted(dir.path()) +
                                        " && chmod 755 TALO && WILLASM_LPT1=cups:stoppedq " +
                                        test::shellQuoted(test::kProgram) + " </dev/null 2>&1");
    EXPECT_NE(out.find(test::kPrinterLine1), std::string::npos) << out;
    EXPECT_NE(out.find("stoppedq is stopped: paper jam in tray 2"), std::string::npos) << out;
  }
  test::PrintService noDefault(std::vector<test::QueueSetting>{{"onlyq", {}}}, false);
  if (!noDefault.running()) GTEST_SKIP() << noDefault.why();
  ServiceRun r("example-printer", "cups:");
  std::string words;
  r.keyboard.beforeKey = [&] { words = rowText(r.sys.screen, layout::kProblemWordsRow); };
  r.keyboard.push('R');
  EXPECT_EQ(r.run(), 0);
  EXPECT_EQ(words, std::string(6, ' ') + "the print service has no default destination");
}

// The program itself: a job the service has taken ends the run at once
// with TALO, whether it prints now, waits behind a colleague's long job or
// is held for release at the printer (then named on standard error); a raw
// queue gets the printer stream as the golden case has it (but for the
// run's date).
TEST(PrintServiceRun, AJobHandedOverEndsTheRunAtOnceHeldOrQueued) {
  test::PrintService service(std::vector<test::QueueSetting>{
      {"rawq", {}}, {"holdq", {"Option job-hold-until indefinite"}}});
  if (!service.running()) GTEST_SKIP() << service.why();
  struct Row {
    const char* target;
    const char* queue;
    bool behindALongJob;
    int state;          // of the run's job once the run has ended
    const char* said;   // on standard error
  };
  const Row rows[] = {
      {"cups:holdq", "holdq", false, kHeld, " on holdq held until released\n"},
      {"cups:rawq?raw", "rawq", true, kPending, ""},
  };
  std::string expected =
      test::withoutDateAndTime(test::goldenExpected("example-printer", "printer.bin"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    service.clearSavedJobs();
    if (row.behindALongJob) service.startLongJob(row.queue);
    test::ScratchDir dir, logs;
    test::placeGoldenInputs("example-printer", dir);
    dir.write("TALO", "#!/bin/sh\necho started > talo-ran\n");
    std::string status = test::shellOutput(
        "cd " + test::shellQuoted(dir.path()) + " && chmod 755 TALO && WILLASM_LPT1=" +
        test::shellQuoted(row.target) + " " + test::shellQuoted(test::kProgram) +
        " </dev/null >/dev/null 2>" + test::shellQuoted(logs.path() + "/err") + "; echo $?");
    EXPECT_EQ(std::stoi(status), 0) << logs.read("err");
    EXPECT_TRUE(dir.exists("talo-ran"));
    std::vector<test::JobInfo> jobs = service.jobs(row.queue);
    ASSERT_FALSE(jobs.empty());
    const test::JobInfo ours = jobs.back();
    EXPECT_EQ(ours.state, row.state);
    std::string said = *row.said ? "LPT1 (" + std::string(row.target) + "): job " +
                                       std::to_string(ours.id) + row.said
                                 : "";
    EXPECT_EQ(logs.read("err"), said);
    if (!row.behindALongJob) continue;
    service.releaseLongJob();
    EXPECT_TRUE(service.awaitJobState(row.queue, ours.id, kCompleted));
    std::vector<test::SavedJob> saved = service.awaitSavedJobs(2);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1].name, "Will of Eleanor Ruth Marsh");
    EXPECT_TRUE(test::withoutDateAndTime(saved[1].document) == expected);
  }
}

// Nobody feeds a spooled job's sheets: single sheets ask no sheet prompt
// (the keyboard has no key to give) and every page goes in the one job,
// on the queue's paper.
TEST(PrintServiceRun, SingleSheetsAskNothingAndTheQueuesPaperIsUsed) {
  test::PrintService service(std::vector<test::QueueSetting>{
      {"letterq", {}}, {"legalq", {"Option media Legal"}}});
  if (!service.running()) GTEST_SKIP() << service.why();
  test::ScopedEnvironment paper("WILLASM_PAPER", nullptr);
  struct Row {
    const char* golden;
    const char* target;
    double heightPt;  // 0: a raw job
    const char* media;
    int pages;
  };
  const Row rows[] = {
      {"printer-single-sheet", "cups:letterq", 792, "media=Letter", 5},
      {"printer-single-sheet", "cups:letterq?raw", 0, "", 0},
      {"example-printer", "cups:legalq", 1008, "media=Legal", 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.golden) + " " + row.target);
    service.clearSavedJobs();
    ServiceRun r(row.golden, row.target);
    ASSERT_EQ(r.run(), 0) << r.sys.diagnostics.str();
    EXPECT_EQ(test::promptsShown(r.sys.screen, "Ready to print first page."), 0);
    EXPECT_EQ(test::promptsShown(r.sys.screen, "Page completed..."), 0);
    std::vector<test::SavedJob> jobs = service.awaitSavedJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    if (row.heightPt == 0) {
      EXPECT_TRUE(test::withoutDateAndTime(jobs[0].document) ==
                  test::withoutDateAndTime(test::goldenExpected(row.golden, "printer.bin")));
      continue;
    }
    EXPECT_NE(jobs[0].options.find(row.media), std::string::npos) << jobs[0].options;
    test::PdfReadback back = test::readPdfBytes(jobs[0].document);
    EXPECT_EQ(back.pages, row.pages);
    EXPECT_NEAR(back.widthPt, 612, 0.01);
    EXPECT_NEAR(back.heightPt, row.heightPt, 0.01);
  }
}

}  // namespace
}  // namespace willasm
