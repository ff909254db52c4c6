// The real program in a tmux terminal, printing through WILLASM_LPT1: to a
// file, to a missing device (the prompt until C finds it or R hands back),
// and to a print command that fails. Every wait polls the screen or the
// process for what it waits for, under one generous limit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/tmux.h"

namespace willasm {
namespace {


using test::eventually;
using test::shellQuoted;

// The program in a tmux pane of its own, printing to WILLASM_LPT1 = lpt1,
// with its standard error in stderr.txt.
class Terminal {
 public:
  Terminal(const test::ScratchDir& dir, const std::string& lpt1)
      : pane_(dir.path(), "exec env WILLASM_LPT1=" + shellQuoted(lpt1) + " " +
                              shellQuoted(test::kProgram) + " 2>stderr.txt") {}

  std::string screen() { return pane_.screen(); }
  bool shows(const std::string& text) { return pane_.shows(text); }

  // The program has ended and its exit status is known.
  bool dead() { return !exitStatus().empty(); }
  std::string exitStatus() {
    std::string status = pane_.property("pane_dead_status");
    if (!status.empty()) return status;
    // tmux does not always reap the pane's process at once; an ended one
    // shows its status in /proc until it does.
    std::vector<std::string> f = procStat();
    if (f.size() > 49 && f[0] == "Z") {
      int code = std::stoi(f[49]);  // exit_code, field 52
      if (WIFEXITED(code)) return std::to_string(WEXITSTATUS(code));
      return "signal " + std::to_string(WTERMSIG(code));
    }
    return "";
  }

  // Waits until the screen shows text and the program sits waiting for a
  // key (asleep: it has drawn everything it draws before the wait).
  bool waitsWith(const std::string& text) {
    return eventually([&] { return shows(text) && asleep(); });
  }
  // Then presses key, and waits until the program has taken it.
  bool answer(const std::string& text, const std::string& key) {
    if (!waitsWith(text)) return false;
    long long before = bytesRead();
    pane_.sendKeys(key);
    return eventually([&] { return dead() || bytesRead() != before; });
  }

  // For failure messages: the pane and its process as they stand.
  std::string describe() {
    std::ifstream wchan("/proc/" + pane_.property("pane_pid") + "/wchan");
    std::string wc;
    std::getline(wchan, wc);
    std::vector<std::string> f = procStat();
    return "pane dead " + pane_.property("pane_dead") + ", exit status '" + exitStatus() +
           "', process " + (f.empty() ? "gone" : f[0] + " in " + wc) + "\n" + screen();
  }

 private:
  // Bytes the program has read so far: grows when it takes a key.
  long long bytesRead() {
    std::ifstream io("/proc/" + pane_.property("pane_pid") + "/io");
    std::string name;
    long long value = 0;
    while (io >> name >> value)
      if (name == "rchar:") return value;
    return -1;
  }
  // The fields of /proc/<pid>/stat from the state (field 3) on.
  std::vector<std::string> procStat() {
    std::ifstream stat("/proc/" + pane_.property("pane_pid") + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), {});
    std::size_t close = all.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    std::istringstream rest(all.substr(close + 1));
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;
  }
  bool asleep() {
    std::vector<std::string> f = procStat();
    return !f.empty() && f[0] == "S";
  }

  test::TmuxPane pane_;
};

struct E2eCase {
  test::ScratchDir dir;
  explicit E2eCase(const std::string& golden) {
    dir.copyFrom(test::goldenDir(golden));
    dir.write("TALO", "#!/bin/sh\necho TALO has started\ntouch talo-started\n");
    ::chmod((dir.path() + "/TALO").c_str(), 0755);
  }
  bool taloStarted() const { return dir.exists("talo-started"); }
};

std::string expectedStream(const std::string& golden) {
  return test::withoutDateAndTime(test::goldenExpected(golden, "printer.bin"));
}

class PrinterE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::tmuxAvailable()) FAIL() << "tmux is needed (scripts/deps.sh)";
  }
};

TEST_F(PrinterE2e, FileGetsTheWholeStream) {
  for (std::string golden : {"printer-draft", "printer-single-sheet"}) {
    SCOPED_TRACE(golden);
    E2eCase c(golden);
    Terminal term(c.dir, c.dir.path() + "/lpt1.prn");
    // Single sheets: C at every sheet prompt until the hand-back.
    ASSERT_TRUE(eventually([&] {
      if (c.taloStarted()) return true;
      if (term.shows("to continue with document assembly")) term.answer("Press", "C");
      return false;
    })) << term.screen();
    ASSERT_TRUE(eventually([&] { return term.dead(); })) << term.describe();
    EXPECT_EQ(test::withoutDateAndTime(c.dir.read("lpt1.prn")), expectedStream(golden));
  }
}

TEST_F(PrinterE2e, MissingDeviceIsAskedAgainAfterCAndRHandsBack) {
  E2eCase c("printer-draft");
  Terminal term(c.dir, "/dev/willasm-no-such-printer");
  // Each C is taken and the prompt comes up again.
  for (int round = 0; round < 2; ++round)
    ASSERT_TRUE(term.answer("Printer not responding", "C")) << term.screen();
  ASSERT_TRUE(term.waitsWith("The printer problem indicated has been encountered."));
  ASSERT_TRUE(term.answer("Printer not responding", "R")) << term.screen();
  ASSERT_TRUE(eventually([&] { return c.taloStarted(); })) << term.screen();
  ASSERT_TRUE(eventually([&] { return term.dead(); })) << term.describe();
  EXPECT_EQ(term.exitStatus(), "0");  // TALO's
}

TEST_F(PrinterE2e, DeviceThatAppearsIsPrintedToAfterC) {
  // A path under /dev/ that does not exist is a missing printer; /dev/shm
  // lets the test make it appear.
  struct stat st;
  if (::stat("/dev/shm", &st) != 0 || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no writable /dev/shm";
  std::string device = "/dev/shm/willasm-e2e-lp-" + std::to_string(::getpid());
  ::unlink(device.c_str());
  E2eCase c("printer-draft");
  Terminal term(c.dir, device);
  ASSERT_TRUE(term.answer("Printer not responding", "C")) << term.screen();
  ASSERT_TRUE(term.waitsWith("Printer not responding"));  // asked again
  { std::ofstream make(device); }
  ASSERT_TRUE(term.answer("Printer not responding", "C")) << term.screen();
  ASSERT_TRUE(eventually([&] { return c.taloStarted(); })) << term.screen();
  std::ifstream in(device, std::ios::binary);
  EXPECT_EQ(test::withoutDateAndTime(std::string((std::istreambuf_iterator<char>(in)), {})), expectedStream("printer-draft"));
  ::unlink(device.c_str());
}

TEST_F(PrinterE2e, PrintCommandThatFailsEndsOnTheErrorScreen) {
  E2eCase c("printer-draft");
  Terminal term(c.dir, "|cat > spooled.prn; echo 'lp: no queue named office' >&2; exit 1");
  ASSERT_TRUE(term.waitsWith("Press Enter to end program...")) << term.screen();
  std::string screen = term.screen();
  ASSERT_TRUE(term.answer("Press Enter to end program...", "Enter"));
  EXPECT_NE(screen.find("An Error Has Occurred..."), std::string::npos) << screen;
  EXPECT_NE(screen.find("CHECK PRINTER"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Error Number 68"), std::string::npos) << screen;
  ASSERT_TRUE(eventually([&] { return term.dead(); })) << term.describe();
  EXPECT_EQ(term.exitStatus(), "68");
  EXPECT_FALSE(c.taloStarted());
  EXPECT_NE(c.dir.read("stderr.txt").find("lp: no queue named office"), std::string::npos)
      << c.dir.read("stderr.txt");
  // The command had the whole stream, and only its error output was kept.
  EXPECT_EQ(test::withoutDateAndTime(c.dir.read("spooled.prn")), expectedStream("printer-draft"));
}

}  // namespace
}  // namespace willasm
