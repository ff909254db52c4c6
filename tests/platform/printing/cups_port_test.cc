// The print service's port against a print service of the test's own: the
// printer check and its words, the job's pages, paper and name, raw queues;
// a job handed over belongs to the service (held, queued behind another,
// on a stopped queue); a job that is not whole never prints (the answer R,
// a failure, the service gone, one or two ending signals).
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "platform/error.h"
#include "platform/printing/printer.h"
#include "platform/terminal/terminal_keyboard.h"
#include "platform/terminal/terminal_guard.h"
#include "support/fixtures.h"
#include "support/pdf_readback.h"
#include "support/print_service.h"

namespace willasm::platform {
namespace {

namespace ps = printer_status;
using namespace std::chrono_literals;

constexpr int kPending = 3, kHeld = 4, kCompleted = 9;

class CupsPort : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new test::PrintService({
        {"letterq", {"Option media Letter"}},
        {"a4q", {"Option media A4"}},
        {"legalq", {"Option media na_legal_8.5x14in"}},
        {"holdq", {"Option job-hold-until indefinite"}},
        {"paperq", {"Reason media-empty-error"}},
        {"passwordq", {"OpPolicy password"}},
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
    // The target under test is always port 0, the index that status and open are given here.
    return DevicePrinterPorts({target, "/dev/lp1", "/dev/lp2"}, timeout);
  }

  static test::PrintService* service_;
};

test::PrintService* CupsPort::service_ = nullptr;

TEST_F(CupsPort, AJobCompletesWithItsPagesOnThePaperOfTheEnvironmentOrTheQueue) {
  struct Row {
    const char* target;
    const char* paper;  // WILLASM_PAPER, or unset
    double widthPt, heightPt;
    const char* media;
  };
  const Row rows[] = {
      {"cups:", nullptr, 612, 792, "media=Letter"},
      {"cups:letterq", nullptr, 612, 792, "media=Letter"},
      {"cups:a4q", nullptr, 595.28, 841.89, "media=A4"},
      {"cups:legalq", nullptr, 612, 1008, "media=Legal"},
      {"cups:letterq", "a4", 595.28, 841.89, "media=A4"},
      {"cups:letterq", "Legal", 612, 1008, "media=Legal"},
      {"cups:a4q", "letter", 612, 792, "media=Letter"},  // WILLASM_PAPER first
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.target) + " " + (row.paper ? row.paper : "-"));
    service_->clearSavedJobs();
    test::ScopedEnvironment paper("WILLASM_PAPER", row.paper);
    DevicePrinterPorts ports = portsOn(row.target);
    EXPECT_EQ(ports.status(0), ps::kSelected);
    EXPECT_EQ(ports.problem(0), "");
    print(ports, "Page one\r\n\f\r\nPage two\r\n\f\r\n");
    std::vector<test::SavedJob> jobs = service_->awaitSavedJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].format, "application/pdf");
    EXPECT_EQ(jobs[0].name, "Will of Jane Roe");
    EXPECT_NE(jobs[0].options.find(row.media), std::string::npos) << jobs[0].options;
    test::PdfReadback back = test::readPdfBytes(jobs[0].document);
    EXPECT_EQ(back.pages, 2);
    EXPECT_NEAR(back.widthPt, row.widthPt, 0.01);
    EXPECT_NEAR(back.heightPt, row.heightPt, 0.01);
  }
}

TEST_F(CupsPort, ARawQueueReceivesTheStreamByteForByte) {
  std::string stream;
  for (int byte = 0; byte < 256; ++byte) stream += static_cast<char>(byte);
  // With the 256 byte values and the 5 closing bytes the stream is 200261 bytes long.
  stream += std::string(200000, '\xB1') + "\r\n\f\r\n";  // more than one buffer
  DevicePrinterPorts ports = portsOn("cups:letterq?raw");
  EXPECT_EQ(ports.status(0), ps::kSelected);
  // The title is converted to UTF-8 even on a raw queue, where the document must stay untouched.
  print(ports, stream, "Will of Jos\x82 Roe");
  std::vector<test::SavedJob> jobs = service_->awaitSavedJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].format, "application/vnd.cups-raw");
  EXPECT_EQ(jobs[0].name, "Will of José Roe") << "the PC character set in UTF-8";
  // Compared inside EXPECT_TRUE so that a failure prints the size, not the binary stream.
  EXPECT_TRUE(jobs[0].document == stream) << jobs[0].document.size() << " bytes";
}

// The words name the queue and give the service's (the administrator's)
// reason, in the PC character set.
TEST_F(CupsPort, TheCheckTellsWhatIsWrongWithTheQueueInTheServicesWords) {
  service_->setEnabled("letterq", false, "paper jam in tray 2");
  service_->setAccepting("a4q", false, "toner ordered, back on Monday");
  service_->setEnabled("legalq", false, "caf\xc3\xa9 \xe2\x82\xac");  // "café €"
  struct Row {
    const char* target;
    int16 status;
    const char* words;
  };
  const Row rows[] = {
      {"cups:nosuchq", ps::kNoSuchPort, "no queue named nosuchq"},
      {"cups:paperq", ps::kPaperOut, "paperq is out of paper"},
      {"cups:letterq", ps::kError, "letterq is stopped: paper jam in tray 2"},
      {"cups:", ps::kError, "letterq is stopped: paper jam in tray 2"},
      {"cups:a4q?raw", ps::kError, "a4q rejects jobs: toner ordered, back on Monday"},
      {"cups:legalq", ps::kError, "legalq is stopped: caf\x82 ?"},
      // The client library's password prompt answers nothing.
      {"cups:passwordq", ps::kError, "passwordq needs a password, which willasm cannot give"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    DevicePrinterPorts ports = portsOn(row.target);
    EXPECT_EQ(ports.status(0), row.status);
    EXPECT_EQ(ports.problem(0), row.words);
  }
  // Enabled again (the user answers C at the prompt): ready, no words.
  service_->setEnabled("letterq", true);
  service_->setAccepting("a4q", true);
  service_->setEnabled("legalq", true);
  for (const char* target : {"cups:letterq", "cups:a4q", "cups:legalq"}) {
    DevicePrinterPorts ports = portsOn(target);
    EXPECT_EQ(ports.status(0), ps::kSelected) << target;
    EXPECT_EQ(ports.problem(0), "") << target;
  }
}

TEST(CupsPortAlone, NoDefaultDestinationAndNoServiceAreSaidAsSuch) {
  test::PrintService service({{"onlyq", {}}}, false);
  if (!service.running()) GTEST_SKIP() << service.why();
  DevicePrinterPorts ports({"cups:", "/dev/lp1", "/dev/lp2"});
  EXPECT_EQ(ports.status(0), ps::kNoSuchPort);
  EXPECT_EQ(ports.problem(0), "the print service has no default destination");
  {
    // Stopped (it takes the connection, it answers nothing): said so within
    // the device time-out, not as no default destination nor as a success.
    test::ScopedEnvironment timeout("WILLASM_DEVICE_TIMEOUT_MS", "1000");
    service.pause();
    for (const char* target : {"cups:", "cups:onlyq"}) {
      DevicePrinterPorts silent({target, "/dev/lp1", "/dev/lp2"});
      EXPECT_EQ(silent.status(0), ps::kNoSuchPort) << target;
      EXPECT_EQ(silent.problem(0).rfind("the print service does not answer: ", 0), 0u)
          << target << ": " << silent.problem(0);
    }
    service.resume();
  }
  service.kill();
  DevicePrinterPorts gone({"cups:onlyq", "/dev/lp1", "/dev/lp2"});
  EXPECT_EQ(gone.status(0), ps::kNoSuchPort);
  EXPECT_EQ(gone.problem(0), "the print service cannot be reached");
}

TEST_F(CupsPort, AJobTheServiceWillNotTakeIsErrorSixtyEightWithTheReason) {
  struct Row {
    const char* target;
    const char* said;
  };
  service_->setAccepting("a4q", false);
  const Row rows[] = {
      {"cups:nosuchq", "refused the job"},
      {"cups:a4q", "accepting"},
      // The client library's password prompt answers nothing.
      {"cups:passwordq", "passwordq needs a password, which willasm cannot give"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    DevicePrinterPorts ports = portsOn(row.target);
    RunError e = test::failureOf([&] { print(ports, "Page\r\n\f\r\n"); });
    EXPECT_EQ(e.number(), kErrDeviceUnavailable);
    EXPECT_NE(e.cause().find(row.said), std::string::npos) << e.cause();
  }
  service_->setAccepting("a4q", true);
  EXPECT_EQ(service_->liveOrPrintedJobs("passwordq"), 0);
}

// Once the service has the whole job it is the service's: the close ends
// at once, and a job that waits is named in one line.
TEST_F(CupsPort, AJobHandedOverIsDeliveredWhetherHeldQueuedOrOnAStoppedQueue) {
  std::vector<std::string> notices;
  auto telling = [&](DevicePrinterPorts& ports) {
    ports.setNoticeHook([&](const std::string& line) { notices.push_back(line); });
  };
  {
    // Held for release at the printer: it stays held.
    DevicePrinterPorts ports = portsOn("cups:holdq");
    telling(ports);
    print(ports, "Page\r\n\f\r\n");
    std::vector<test::JobInfo> jobs = service_->jobs("holdq");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, kHeld);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "LPT1 (cups:holdq): job " + std::to_string(jobs[0].id) +
                              " on holdq held until released");
  }
  notices.clear();
  {
    // Behind a colleague's long job: it prints after it, in full.
    int colleague = service_->startLongJob("letterq");
    DevicePrinterPorts ports = portsOn("cups:letterq?raw");
    telling(ports);
    print(ports, "Our page\r\n\f\r\n");
    std::vector<test::JobInfo> jobs = service_->jobs("letterq");
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].id, colleague);
    EXPECT_EQ(jobs[1].state, kPending);
    EXPECT_TRUE(notices.empty());
    service_->releaseLongJob();
    EXPECT_TRUE(service_->awaitJobState("letterq", jobs[1].id, kCompleted));
    std::vector<test::SavedJob> saved = service_->awaitSavedJobs(2);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1].document, "Our page\r\n\f\r\n");
  }
  notices.clear();
  service_->clearSavedJobs();
  {
    // The queue stops after the check (a jam mid-run): the job waits in it
    // and prints once the queue is enabled.
    DevicePrinterPorts ports = portsOn("cups:a4q?raw");
    telling(ports);
    ASSERT_EQ(ports.status(0), ps::kSelected);
    std::unique_ptr<WritableFile> port = ports.open(0);
    port->append("Page\r\n\f\r\n");
    service_->setEnabled("a4q", false, "paper jam in tray 2");
    port->close();
    std::vector<test::JobInfo> jobs = service_->jobs("a4q");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, kPending);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "LPT1 (cups:a4q?raw): job " + std::to_string(jobs[0].id) +
                              " on a4q waits: a4q is stopped: paper jam in tray 2");
    service_->setEnabled("a4q", true);
    std::vector<test::SavedJob> saved = service_->awaitSavedJobs(1);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].document, "Page\r\n\f\r\n");
  }
}

TEST_F(CupsPort, AJobAbandonedBeforeItsEndIsCanceled) {
  // An error, or the answer R, while the stream is written.
  DevicePrinterPorts ports = portsOn("cups:letterq?raw");
  std::unique_ptr<WritableFile> port = ports.open(0);
  port->append(std::string(100000, 'x'));
  ASSERT_EQ(service_->jobs("letterq").size(), 1u) << "the job exists from the first buffer on";
  port.reset();
  EXPECT_EQ(service_->liveOrPrintedJobs("letterq"), 0);
  EXPECT_TRUE(service_->savedJobs().empty());
}

// The service goes while the job is being sent, or once all of it is sent
// but before it said that it has the job: the job is canceled once the
// service answers again; when it does not within the time-out, the
// failure says that the job may still print. Never a success.
TEST_F(CupsPort, AJobTheServiceMayHaveKeptIsCanceledOnceItIsBackOrNamed) {
  // A connection the service dropped is a failed write, as in the program.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &saved);
  struct Row {
    const char* name;
    bool back;     // the service is started again while the run waits
    bool allSent;  // it goes once every byte was sent, before it answered
  };
  const Row rows[] = {
      {"the service is started again", true, false},
      {"the service stays away", false, false},
      {"all sent, the service is started again", true, true},
      {"all sent, the service stays away", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DevicePrinterPorts ports = portsOn("cups:letterq?raw", row.back ? 20s : 300ms);
    ports.setWaitHook([&] {
      if (row.back && !service_->running()) service_->restart();
      return true;
    });
    std::unique_ptr<WritableFile> port = ports.open(0);
    port->append(std::string(100000, 'x'));
    if (row.allSent) port->flush();
    ASSERT_EQ(service_->jobs("letterq").size(), 1u);
    int job = service_->jobs("letterq")[0].id;
    service_->kill();
    RunError e = test::failureOf([&] {
      if (!row.allSent) port->append(std::string(100000, 'y'));
      port->close();
    });
    EXPECT_EQ(e.number(), kErrDeviceUnavailable);
    std::string left = "job " + std::to_string(job) + " on letterq may still print";
    EXPECT_EQ(e.cause().find(left) != std::string::npos, !row.back) << e.cause();
    if (!row.back) service_->restart();
    ASSERT_TRUE(service_->running());
    if (row.back) {
      EXPECT_EQ(service_->liveOrPrintedJobs("letterq"), 0);
    }
    cupsCancelJob("letterq", job);
    service_->clearSavedJobs();
  }
  ::sigaction(SIGPIPE, &saved, nullptr);
}

// The service took all of the job and printed it, but its answer was lost
// on the way: the cancel comes too late, and the failure says that the
// job printed, so that nobody prints it again.
TEST_F(CupsPort, AJobThatPrintedWhileItsAnswerWasLostIsSaidToHavePrinted) {
  test::ServiceProxy proxy(*service_);
  DevicePrinterPorts ports = portsOn("cups:letterq?raw");
  std::unique_ptr<WritableFile> port = ports.open(0);
  port->append("Our page\r\n\f\r\n");
  port->flush();
  proxy.muteNewestConnection();
  RunError failure(0, "", "");
  std::thread closing([&] { failure = test::failureOf([&] { port->close(); }); });
  int job = service_->jobs("letterq").back().id;
  EXPECT_TRUE(service_->awaitJobState("letterq", job, kCompleted));
  proxy.cutMutedConnection();
  closing.join();
  EXPECT_EQ(failure.number(), kErrDeviceUnavailable);
  EXPECT_NE(failure.cause().find("job " + std::to_string(job) + " on letterq printed"),
            std::string::npos)
      << failure.cause();
  std::vector<test::SavedJob> saved = service_->awaitSavedJobs(1);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].document, "Our page\r\n\f\r\n");
}

// An ending signal while the job is not whole: one or two of them, while
// the run waits for a key (the interrupt prompt) or while the service takes
// its data. The program ends by the signal, and only after the job was
// canceled, outside the handler.
TEST_F(CupsPort, OneOrTwoEndingSignalsCancelAJobThatIsNotWhole) {
  struct Row {
    const char* name;
    bool whileSending;
    std::vector<int> signals;
  };
  const Row rows[] = {
      {"SIGTERM at a key wait", false, {SIGTERM}},
      {"SIGTERM and SIGHUP at a key wait", false, {SIGTERM, SIGHUP}},
      {"SIGTERM while the service takes nothing", true, {SIGTERM}},
      {"two SIGINTs while the service takes nothing", true, {SIGINT, SIGINT}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int ready[2], keys[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(keys), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        TerminalGuard guard;
        guard.install(-1, -1, nullptr);
        DevicePrinterPorts ports = portsOn("cups:letterq?raw");
        std::unique_ptr<WritableFile> port = ports.open(0);
        port->append(std::string(100000, 'x'));
        (void)!::write(ready[1], "r", 1);
        if (row.whileSending) {
          char go;
          (void)!::read(keys[0], &go, 1);
          for (;;) port->append(std::string(1 << 20, 'y'));
        }
        TerminalKeyboard keyboard(keys[0], false, KeyDecoder(), &guard);
        keyboard.readKey();
      } catch (...) {
      }
      ::_exit(3);
    }
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    if (row.whileSending) {
      // The service takes nothing meanwhile: the signals come while the
      // data waits to be sent.
      service_->pause();
      (void)!::write(keys[1], "g", 1);
    }
    for (int sig : row.signals) ::kill(child, sig);
    service_->resume();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Ended by its signal (a second one that comes once the job is
    // canceled may end it first).
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_TRUE(WTERMSIG(status) == row.signals.front() || WTERMSIG(status) == row.signals.back())
        << WTERMSIG(status);
    EXPECT_EQ(service_->liveOrPrintedJobs("letterq"), 0);
    for (int fd : {ready[0], ready[1], keys[0], keys[1]}) ::close(fd);
  }
  EXPECT_TRUE(service_->savedJobs().empty());
}

}  // namespace
}  // namespace willasm::platform
