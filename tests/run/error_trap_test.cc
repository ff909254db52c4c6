// The error trap: the error screen, the exit status and the line on
// standard error; the numbers file failures get; the out-of-space recovery
// of the Screen target.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/files/errno_to_error_number.h"
#include "run/run_cases.h"

namespace willasm {
namespace {

using test::RowText;
using test::screenWith;
using namespace layout;

std::string errorScreen(int number, const std::string& category) {
  std::vector<RowText> rows{{kErrorTopRow, kErrorColumn, "An Error Has Occurred..."}};
  int row = kErrorTopRow;
  if (!category.empty()) rows.push_back({row += kErrorRowStep, kErrorColumn, category});
  rows.push_back({row += kErrorRowStep, kErrorColumn, "Error Number " + std::to_string(number)});
  rows.push_back({row += kErrorRowStep, kErrorEnterColumn, "Press Enter to end program..."});
  return screenWith(rows);
}

void expectErrorScreenEnded(const test::FakeSystem& sys, int number, const std::string& category) {
  EXPECT_EQ(sys.screen.text(), errorScreen(number, category));
  EXPECT_EQ(sys.screen.cursorRow(), kErrorCursorRow);
  EXPECT_EQ(sys.screen.cursorColumn(), kErrorCursorColumn);
  EXPECT_TRUE(sys.screen.cursorVisible());
  EXPECT_EQ(sys.launcher.starts(), 0) << "TALO is not started from the error screen";
  EXPECT_FALSE(sys.keyboard.armed());
}

// A small TextFile case with every template saying one line.
void writeCase(test::FakeSystem& sys, const std::string& answer1 = "Ann") {
  sys.dir.write("WillData.ZEP", test::CaseFileBuilder().answer(1, answer1).target(2).build());
  sys.dir.write("DOCPAR.ZEP", test::docParams(60, 0, 65, 0, 0));
  for (int d = 0; d < kDocumentCount; ++d)
    sys.dir.write(std::string(kTemplateFiles[d]), test::templateFrom({"text @#01^", "##", "s", "##!"}));
}

TEST(ErrorScreen, FailuresOfARunShowTheirScreenAndEndWithTheirNumber) {
  struct Row {
    const char* what;
    void (*spoil)(test::FakeSystem&);
    int number;
    std::string category, line;
  } rows[] = {
      {"case data file missing",
       [](test::FakeSystem& s) { ::unlink((s.dir.path() + "/WillData.ZEP").c_str()); },
       kErrFileNotFound, "CHECK DISK OR DRIVE", "WillData.ZEP: file not found"},
      {"document parameters end early",
       [](test::FakeSystem& s) { s.dir.write("DOCPAR.ZEP", "60,0,65\r\n"); },
       kErrPastEnd, "", "DOCPAR.ZEP: input past end of file"},
      // Text space runs out with the TextFile target: no recovery, no
      // category line.
      {"answer referring to itself",
       [](test::FakeSystem& s) { writeCase(s, "@#01"); },
       kErrTextSpace, "", "answer references do not end"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    test::FakeSystem sys;
    writeCase(sys);
    r.spoil(sys);
    willasm::Run run(sys.platform);
    EXPECT_EQ(run.main(), r.number);
    expectErrorScreenEnded(sys, r.number, r.category);
    // One plain line naming the file and the cause, nothing else.
    std::string diag = sys.diagnostics.str();
    EXPECT_EQ(diag.find(r.line), 0u) << diag;
    EXPECT_EQ(diag.find('\n'), diag.size() - 1) << diag;
  }
}

TEST(ErrorScreen, NumbersWithoutAFailureOfTheirOwnAndTheCategories) {
  struct Row {
    int number;
    std::string category;
  } rows[] = {
      {kErrOutOfMemory, ""},        {99, ""},
      {kErrDeviceTimeout, "CHECK PRINTER"}, {kErrDeviceFault, "CHECK PRINTER"},
      {kErrOutOfPaper, "CHECK PRINTER"},    {kErrDeviceUnavailable, "CHECK PRINTER"},
      {kErrDiskFull, "CHECK DISK OR DRIVE"}, {kErrDiskNotReady, "CHECK DISK OR DRIVE"},
      {kErrPermission, "REMOVE WRITE PROTECTION"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.number);
    test::FakeSystem sys;
    writeCase(sys);
    willasm::Run run(sys.platform);
    // Out of memory with the TextFile target ends the run from the screen.
    EXPECT_EQ(run.prepareCaseData(), Answer::Continue);
    EXPECT_EQ(run.errorTrap(RunError(r.number, "", "cause")), r.number);
    expectErrorScreenEnded(sys, r.number, r.category);
    EXPECT_EQ(sys.diagnostics.str(), "cause\n");
  }
}

TEST(ErrorScreen, OnlyEnterEndsItAndOtherKeysAreIgnoredSilently) {
  test::FakeSystem sys;
  writeCase(sys);
  ::unlink((sys.dir.path() + "/WillData.ZEP").c_str());
  for (int key : {int{'x'}, int{'R'}, int{'C'}, platform::keys::kEsc, platform::keys::kF10, platform::keys::kDown,
                  3 /* Ctrl-C */, platform::keys::kEnter, int{'z'}})
    sys.keyboard.push(key);
  willasm::Run run(sys.platform);
  EXPECT_EQ(run.main(), kErrFileNotFound);
  EXPECT_EQ(sys.keyboard.pending(), 1u) << "the key after Enter is never read";
  EXPECT_EQ(sys.screen.tones(), 0);
  EXPECT_EQ(sys.screen.bells(), 0);
  expectErrorScreenEnded(sys, kErrFileNotFound, "CHECK DISK OR DRIVE");
}

TEST(ErrorScreen, ReturnToTaloThatIsMissingEndsOnTheScreenWithNumber53) {
  test::MissingTaloLauncher missing;
  test::PhotographedSystem p(&missing);
  writeCase(p.sys);
  willasm::Run run(p.platform);
  EXPECT_EQ(run.main(), kErrFileNotFound);
  EXPECT_EQ(missing.tries, 1);
  EXPECT_EQ(p.sys.screen.text(), errorScreen(kErrFileNotFound, "CHECK DISK OR DRIVE"));
  EXPECT_EQ(p.sys.diagnostics.str(), "TALO: file not found\n");
  // Will.TXT was closed before the hand-back: complete.
  std::string text = p.sys.dir.read("Will.TXT");
  EXPECT_NE(text.find("text Ann"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 38), std::string(36, '*') + "\r\n");
}

TEST(ErrorScreen, AFaultOfTheProgramEndsOnTheScreenToo) {
  struct BrokenLauncher : platform::Launcher {
    void startMainProgram() override { throw std::logic_error("launcher fault"); }
  } broken;
  test::PhotographedSystem p(&broken);
  writeCase(p.sys);
  willasm::Run run(p.platform);
  EXPECT_EQ(run.main(), kErrInternal);
  EXPECT_EQ(p.sys.screen.text(), errorScreen(kErrInternal, ""));
  EXPECT_EQ(p.sys.diagnostics.str(), "internal error: launcher fault\n");
}

// Will.TXT as the full device: nothing fails until the one buffered write
// at the close, which must still reach the screen as disk full. The answer
// R abandons the output instead: nothing more is written, nothing fails.
TEST(ErrorScreen, DiskFullAtTheLastBufferedWriteIsError61) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full here";
  for (bool interrupted : {false, true}) {
    SCOPED_TRACE(interrupted ? "R after an interruption" : "run to its end");
    test::FakeSystem sys;
    writeCase(sys);
    ASSERT_EQ(::symlink("/dev/full", (sys.dir.path() + "/Will.TXT").c_str()), 0);
    sys.keyboard.push('C');  // the replace warning: the device "exists"
    if (interrupted) {
      sys.keyboard.interruptAtCheck(12);  // in the middle of INSTR
      sys.keyboard.push('R');
    }
    willasm::Run run(sys.platform);
    EXPECT_EQ(run.main(), interrupted ? 0 : kErrDiskFull);
    EXPECT_EQ(test::promptsShown(sys.screen, test::kInterruptLine1), interrupted ? 1 : 0);
    EXPECT_EQ(sys.keyboard.pending(), 0u);
    if (interrupted) {
      EXPECT_EQ(sys.launcher.starts(), 1);
      EXPECT_EQ(sys.diagnostics.str(), "");
      continue;
    }
    expectErrorScreenEnded(sys, kErrDiskFull, "CHECK DISK OR DRIVE");
    EXPECT_EQ(sys.diagnostics.str(), "Will.TXT: disk full\n");
  }
}

TEST(ErrorNumbers, OperatingSystemErrorsMapToTheNumbersShown) {
  struct Row {
    int err, number;
  } rows[] = {
      {ENOENT, kErrFileNotFound}, {ENOSPC, kErrDiskFull},     {EDQUOT, kErrDiskFull},
      {EFBIG, kErrDiskFull},      {EACCES, kErrPermission},   {EROFS, kErrPermission},
      {EPERM, kErrPermission},    {EIO, kErrDiskNotReady},    {ENOMEM, kErrOutOfMemory},
  };
  for (const Row& r : rows) EXPECT_EQ(platform::meaningOfErrno(r.err).number, r.number) << r.err;
}

// The Screen target runs out of space: the notice takes the slot of the last
// line stored, just past the lowered count, and the viewer and the
// hand-back follow.
TEST(OutOfSpaceRecovery, NoticeReplacesTheLastLineAndTheRunGoesOnToTheViewer) {
  struct Row {
    const char* what;
    std::vector<std::string> failing;  // the blocks after "first line"
  } rows[] = {
      {"text space (answer referring to itself)", {"@#02", "##", "s"}},
      {"the 1000-line capacity", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto setUp = [&](test::FakeSystem& sys, bool failing) {
      sys.dir.write("WillData.ZEP", test::CaseFileBuilder()
                                        .answer(1, "Ann")
                                        .answer(2, "@#02")
                                        .target(0)
                                        .documentChoice(1)
                                        .build());
      sys.dir.write("DOCPAR.ZEP", test::docParams(60, 0, 65, 0, 0));
      std::vector<std::string> records{"first line^", "##", "s"};
      if (!r.failing.empty()) {
        records.insert(records.end(), r.failing.begin(), r.failing.end());
      } else {
        int blocks = failing ? 1100 : 20;
        for (int i = 0; i < blocks; ++i) records.insert(records.end(), {"line^", "##", "s"});
      }
      records.push_back("##!");
      sys.dir.write("WILL.ZEP", test::templateFrom(records));
    };
    test::FakeSystem reference;
    setUp(reference, false);
    if (!r.failing.empty()) reference.dir.write("WILL.ZEP", test::templateFrom({"first line^", "##", "s", "##!"}));
    willasm::Run refRun(reference.platform);
    ASSERT_EQ(refRun.main(), 0) << reference.diagnostics.str();

    test::FakeSystem sys;
    setUp(sys, true);
    willasm::Run run(sys.platform);
    EXPECT_EQ(run.main(), 0) << sys.diagnostics.str();
    EXPECT_EQ(sys.launcher.starts(), 1);
    EXPECT_FALSE(sys.keyboard.armed());
    const ScreenDocument& doc = run.screenDocument();
    int16 count = doc.screenLineCount;
    ASSERT_GT(count, 0);
    if (r.failing.empty()) {
      EXPECT_EQ(count, kScreenLineCapacity - 1);
    }
    EXPECT_EQ(doc.line(count + 1), " Sorry, out of space...");
    if (!r.failing.empty()) {
      // What stands before the notice is what was assembled, unchanged, and
      // the notice took the place of the last line stored.
      const ScreenDocument& ref = refRun.screenDocument();
      for (int n = 1; n <= count; ++n) ASSERT_EQ(doc.line(n), ref.line(n)) << n;
      EXPECT_EQ(ref.line(count + 1).find("first line"), 0u);
    }
    // The viewer showed the document with the notice; no error screen.
    EXPECT_EQ(sys.screen.text().find("An Error Has Occurred"), std::string::npos);
    EXPECT_GT(sys.screen.clears(), 0) << "the viewer was not shown";
  }
}

}  // namespace
}  // namespace willasm
