// A print run through the print service, on a print service of the test's
// own: the printer check at a stopped queue holds the run at its prompt,
// and once the queue is enabled C prints the whole run as one job, named
// after the will and titled in the PDF.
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

// Runs a step of the test (the user enabling the queue) before each key.
class KeyboardWithAHand : public platform::FakeKeyboard {
 public:
  int readKey() override {
    if (beforeKey) beforeKey();
    return FakeKeyboard::readKey();
  }
  std::function<void()> beforeKey;
};

TEST(PrintServiceRun, AStoppedQueueHoldsTheRunAtThePromptAndCPrintsItOnceEnabled) {
  test::PrintService service(std::vector<test::QueueSetting>{{"officeq", {"Option media A4"}}});
  if (!service.running()) GTEST_SKIP() << service.why();
  test::ScopedEnvironment paper("WILLASM_PAPER", nullptr);
  service.setEnabled("officeq", false);

  test::FakeSystem sys;
  test::placeGoldenInputs("example-printer", sys.dir);
  KeyboardWithAHand keyboard;
  keyboard.push('C');
  keyboard.beforeKey = [&] { service.setEnabled("officeq", true); };
  platform::DevicePrinterPorts ports({"cups:officeq", "cups:officeq", "cups:officeq"});
  platform::Platform platform{sys.screen, keyboard, sys.clock,      sys.launcher,
                              sys.files,  ports,    sys.diagnostics};
  willasm::Run run(platform);
  ASSERT_EQ(run.main(), 0) << sys.diagnostics.str();
  EXPECT_EQ(test::promptsShown(sys.screen, test::kPrinterLine1), 1);
  EXPECT_EQ(keyboard.pending(), 0u);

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

// The program itself: a queue that holds its jobs ends the run with error
// 68 and the service's reason on standard error, TALO not started, and the
// job gone; a raw queue gets the printer stream as the golden case has it
// (but for the run's date).
TEST(PrintServiceRun, TheProgramTellsAHeldJobAndSendsARawQueueTheStream) {
  test::PrintService service(std::vector<test::QueueSetting>{
      {"rawq", {}}, {"holdq", {"Option job-hold-until indefinite"}}});
  if (!service.running()) GTEST_SKIP() << service.why();
  struct Row {
    const char* target;
    int status;
    const char* said;  // on standard error
  };
  for (const Row& row : {Row{"cups:holdq", 68, "the print service holds the job"},
                         Row{"cups:rawq?raw", 0, ""}}) {
    SCOPED_TRACE(row.target);
    service.clearSavedJobs();
    test::ScratchDir dir, logs;
    test::placeGoldenInputs("example-printer", dir);
    dir.write("TALO", "#!/bin/sh\necho started > talo-ran\n");
    std::string status = test::shellOutput(
        "cd " + test::shellQuoted(dir.path()) + " && chmod 755 TALO && WILLASM_LPT1=" +
        test::shellQuoted(row.target) + " " + test::shellQuoted(test::kProgram) +
        " </dev/null >/dev/null 2>" + test::shellQuoted(logs.path() + "/err") + "; echo $?");
    EXPECT_EQ(std::stoi(status), row.status) << logs.read("err");
    EXPECT_NE(logs.read("err").find(row.said), std::string::npos) << logs.read("err");
    EXPECT_EQ(dir.exists("talo-ran"), row.status == 0);
    if (row.status != 0) {
      EXPECT_EQ(service.unfinishedJobs("holdq"), 0);
      continue;
    }
    std::vector<test::SavedJob> jobs = service.awaitSavedJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].name, "Will of Eleanor Ruth Marsh");
    EXPECT_TRUE(test::withoutDateAndTime(jobs[0].document) ==
                test::withoutDateAndTime(test::goldenExpected("example-printer", "printer.bin")));
  }
}

}  // namespace
}  // namespace willasm
