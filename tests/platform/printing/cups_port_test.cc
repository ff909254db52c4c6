// The print service's port against a print service of the test's own: the
// printer check, the job's pages, paper and name, raw queues, and the jobs
// that must not print (a queue that holds them, the answer R, a failure).
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/error.h"
#include "platform/printing/printer.h"
#include "support/fixtures.h"
#include "support/pdf_readback.h"
#include "support/print_service.h"

namespace willasm::platform {
namespace {

namespace ps = printer_status;
using namespace std::chrono_literals;

class CupsPort : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new test::PrintService({
        {"letterq", {"Option media Letter"}},
        {"a4q", {"Option media A4"}},
        {"holdq", {"Option job-hold-until indefinite"}},
        {"paperq", {"Reason media-empty-error"}},
    });
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    if (!service_->running()) GTEST_SKIP() << service_->why();
    service_->clearSavedJobs();
  }

  // Prints pages through port LPT1 attached to target, titled.
  static void print(DevicePrinterPorts& ports, const std::string& stream,
                    const std::string& title = "Will of Jane Roe") {
    std::unique_ptr<PrinterStream> port = ports.open(0);
    port->setTitle(title, {2024, 6, 15});
    port->append(stream);
    port->close();
  }

  static DevicePrinterPorts portsOn(const std::string& target,
                                    std::chrono::milliseconds timeout = 20s) {
    return DevicePrinterPorts({target, "/dev/lp1", "/dev/lp2"}, timeout);
  }

  static test::PrintService* service_;
};

test::PrintService* CupsPort::service_ = nullptr;

TEST_F(CupsPort, AJobCompletesWithItsPagesOnThePaperOfTheEnvironmentOrTheQueue) {
  struct Row {
    const char* target;
    const char* paper;  // WILLASM_PAPER, or unset
    double widthPt;
    const char* media;
  };
  const Row rows[] = {
      {"cups:", nullptr, 612, "media=Letter"},
      {"cups:letterq", nullptr, 612, "media=Letter"},
      {"cups:a4q", nullptr, 595.28, "media=A4"},
      {"cups:letterq", "a4", 595.28, "media=A4"},
      {"cups:a4q", "letter", 612, "media=Letter"},  // WILLASM_PAPER first
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.target) + " " + (row.paper ? row.paper : "-"));
    service_->clearSavedJobs();
    test::ScopedEnvironment paper("WILLASM_PAPER", row.paper);
    DevicePrinterPorts ports = portsOn(row.target);
    EXPECT_EQ(ports.status(0), ps::kSelected);
    print(ports, "Page one\r\n\f\r\nPage two\r\n\f\r\n");
    std::vector<test::SavedJob> jobs = service_->awaitSavedJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].format, "application/pdf");
    EXPECT_EQ(jobs[0].name, "Will of Jane Roe");
    EXPECT_NE(jobs[0].options.find(row.media), std::string::npos) << jobs[0].options;
    test::PdfReadback back = test::readPdfBytes(jobs[0].document);
    EXPECT_EQ(back.pages, 2);
    EXPECT_NEAR(back.widthPt, row.widthPt, 0.01);
  }
}

TEST_F(CupsPort, ARawQueueReceivesTheStreamByteForByte) {
  std::string stream;
  for (int byte = 0; byte < 256; ++byte) stream += static_cast<char>(byte);
  stream += std::string(200000, '\xB1') + "\r\n\f\r\n";  // more than one buffer
  DevicePrinterPorts ports = portsOn("cups:letterq?raw");
  EXPECT_EQ(ports.status(0), ps::kSelected);
  print(ports, stream, "Will of Jos\x82 Roe");
  std::vector<test::SavedJob> jobs = service_->awaitSavedJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].format, "application/vnd.cups-raw");
  EXPECT_EQ(jobs[0].name, "Will of José Roe") << "the PC character set in UTF-8";
  EXPECT_TRUE(jobs[0].document == stream) << jobs[0].document.size() << " bytes";
}

TEST_F(CupsPort, TheCheckTellsAnUnknownAStoppedARejectingAndAPaperlessQueue) {
  EXPECT_EQ(portsOn("cups:nosuchq").status(0), ps::kNoSuchPort);
  EXPECT_EQ(portsOn("cups:paperq").status(0), ps::kPaperOut);
  service_->setEnabled("letterq", false);
  EXPECT_EQ(portsOn("cups:letterq").status(0), ps::kError);
  EXPECT_EQ(portsOn("cups:").status(0), ps::kError);
  // Enabled again (the user answers C at the prompt): the job completes.
  service_->setEnabled("letterq", true);
  DevicePrinterPorts ports = portsOn("cups:letterq");
  EXPECT_EQ(ports.status(0), ps::kSelected);
  print(ports, "Page one\r\n\f\r\n");
  EXPECT_EQ(service_->awaitSavedJobs(1).size(), 1u);

  service_->setAccepting("a4q", false);
  EXPECT_EQ(portsOn("cups:a4q").status(0), ps::kError);
  service_->setAccepting("a4q", true);
  EXPECT_EQ(portsOn("cups:a4q").status(0), ps::kSelected);
}

TEST_F(CupsPort, AJobThatCannotPrintIsErrorSixtyEightWithTheServicesReason) {
  {
    DevicePrinterPorts ports = portsOn("cups:nosuchq");
    RunError e = test::failureOf([&] { print(ports, "Page\r\n\f\r\n"); });
    EXPECT_EQ(e.number(), kErrDeviceUnavailable);
    EXPECT_NE(e.cause().find("refused the job"), std::string::npos) << e.cause();
  }
  {
    service_->setAccepting("a4q", false);
    DevicePrinterPorts ports = portsOn("cups:a4q");
    RunError e = test::failureOf([&] { print(ports, "Page\r\n\f\r\n"); });
    service_->setAccepting("a4q", true);
    EXPECT_EQ(e.number(), kErrDeviceUnavailable);
    EXPECT_NE(e.cause().find("accepting"), std::string::npos) << e.cause();
  }
  {
    // A queue that holds its jobs: nothing prints, and the job goes.
    DevicePrinterPorts ports = portsOn("cups:holdq");
    RunError e = test::failureOf([&] { print(ports, "Page\r\n\f\r\n"); });
    EXPECT_EQ(e.number(), kErrDeviceUnavailable);
    EXPECT_NE(e.cause().find("holds the job"), std::string::npos) << e.cause();
    EXPECT_EQ(service_->unfinishedJobs("holdq"), 0);
  }
}

TEST_F(CupsPort, AJobLeftPendingIsCanceledAtTheTimeOutOrOnTheAnswerR) {
  service_->setEnabled("letterq", false);
  {
    DevicePrinterPorts ports = portsOn("cups:letterq", 300ms);
    RunError e = test::failureOf([&] { print(ports, "Page\r\n\f\r\n"); });
    EXPECT_EQ(e.number(), kErrDeviceTimeout);
    EXPECT_NE(e.cause().find("pending"), std::string::npos) << e.cause();
    EXPECT_EQ(service_->unfinishedJobs("letterq"), 0);
  }
  {
    // The interrupt key while the job waits, answered R.
    DevicePrinterPorts ports = portsOn("cups:letterq");
    int calls = 0;
    ports.setWaitHook([&] { return ++calls < 3; });
    print(ports, "Page\r\n\f\r\n");
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(service_->unfinishedJobs("letterq"), 0);
  }
  {
    // Abandoned before its end (an error, R at a sheet prompt): no job.
    DevicePrinterPorts ports = portsOn("cups:letterq?raw");
    std::unique_ptr<WritableFile> port = ports.open(0);
    port->append(std::string(100000, 'x'));
    port.reset();
    EXPECT_EQ(service_->unfinishedJobs("letterq"), 0);
  }
  service_->setEnabled("letterq", true);
  EXPECT_TRUE(service_->savedJobs().empty());
}

}  // namespace
}  // namespace willasm::platform
