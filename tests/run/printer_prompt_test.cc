// The printer readiness check: which status words hold the run at the
// prompt, the problem detail each shows, and the loop of C and R.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run_cases.h"

namespace willasm {
namespace {

namespace ps = platform::printer_status;

// The texts written where the problem detail goes, in order.
std::vector<std::string> detailsShown(const platform::FakeScreen& screen) {
  std::vector<std::string> out;
  for (const auto& w : screen.writes())
    if (w.row == layout::kNoticeRow && w.column == layout::kNoticeColumn) out.push_back(w.text);
  return out;
}

TEST(WaitForPrinterReady, StatusBitsAndTheirDetail) {
  struct Case {
    int16 status;
    const char* detail;  // nullptr: ready, no prompt
  } cases[] = {
      {0, nullptr},
      {ps::kSelected | ps::kAcknowledge, nullptr},  // these two play no part
      {ps::kBusy, "Printer busy"},
      {ps::kPaperOut, "Out of paper"},
      {ps::kBusy | ps::kPaperOut, "Out of paper"},
      {ps::kBusy | ps::kError | ps::kSelected, "Printer busy"},
      {ps::kError, "Printer not responding"},
      {ps::kNoSuchPort, "Printer not responding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    test::FakeSystem sys;
    willasm::Run run(sys.platform);
    run.caseData().printerPort = 1;
    sys.printers.queueStatuses(1, {c.status});  // ready after that
    sys.keyboard.push('C');
    EXPECT_EQ(run.prompter().waitForPrinterReady(selectedPort(run.caseData().printerPort)),
              Answer::Continue);
    if (!c.detail) {
      EXPECT_EQ(test::promptsShown(sys.screen, test::kPrinterLine1), 0);
      EXPECT_EQ(sys.printers.statusReads(1), 1);
      EXPECT_EQ(sys.keyboard.pending(), 1u);
    } else {
      EXPECT_EQ(test::promptsShown(sys.screen, test::kPrinterLine1), 1);
      EXPECT_EQ(detailsShown(sys.screen), std::vector<std::string>{c.detail});
      EXPECT_EQ(sys.printers.statusReads(1), 2) << "C reads the status again";
    }
    EXPECT_EQ(sys.printers.statusReads(0) + sys.printers.statusReads(2), 0);
  }
}

TEST(WaitForPrinterReady, DetailFollowsTheStatusOfEachRead) {
  test::FakeSystem sys;
  willasm::Run run(sys.platform);
  sys.printers.queueStatuses(0, {ps::kBusy, ps::kPaperOut | ps::kBusy, ps::kNoSuchPort, 0});
  sys.keyboard.pushText("CCC");
  EXPECT_EQ(run.prompter().waitForPrinterReady(selectedPort(run.caseData().printerPort)),
            Answer::Continue);
  EXPECT_EQ(detailsShown(sys.screen),
            (std::vector<std::string>{"Printer busy", "Out of paper", "Printer not responding"}));
}

// A missing printer through a whole run: the prompt again after each C,
// and R hands back to TALO with nothing printed.
TEST(WaitForPrinterReady, MissingPortHoldsTheRunUntilR) {
  test::FakeSystem sys;
  sys.dir.copyFrom(test::goldenDir("printer-draft"));
  sys.printers.setStatus(0, ps::kNoSuchPort);
  sys.keyboard.pushText("CCR");
  willasm::Run run(sys.platform);
  EXPECT_EQ(run.main(), 0) << sys.diagnostics.str();
  EXPECT_EQ(test::promptsShown(sys.screen, test::kPrinterLine1), 3);
  EXPECT_EQ(sys.printers.statusReads(0), 3);
  EXPECT_EQ(sys.printers.opens(0), 0);
  EXPECT_EQ(sys.launcher.starts(), 1);
}

TEST(WaitForPrinterReady, PrinterMadeReadyAfterThePromptPrintsTheWholeRun) {
  test::FakeSystem sys;
  sys.dir.copyFrom(test::goldenDir("printer-draft"));
  sys.printers.queueStatuses(0, {ps::kPaperOut});
  sys.keyboard.push('C');
  willasm::Run run(sys.platform);
  EXPECT_EQ(run.main(), 0) << sys.diagnostics.str();
  EXPECT_EQ(test::promptsShown(sys.screen, test::kPrinterLine1), 1);
  EXPECT_EQ(sys.printers.written(0),
            test::goldenExpected("printer-draft", "printer.bin"));
  EXPECT_EQ(sys.launcher.starts(), 1);
}

}  // namespace
}  // namespace willasm
