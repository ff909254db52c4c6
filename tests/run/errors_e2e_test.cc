// The real program on failures in a tmux terminal: the error screen, the
// exit status, the line on standard error and the terminal given back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "platform/error.h"
#include "run/screen_layout.h"
#include "support/fixtures.h"
#include "support/tmux.h"

namespace willasm {
namespace {

using test::eventually;
using test::shellOutput;
using test::shellQuoted;


// A TextFile case in `work`; `out` keeps what the shell around the program
// records (exit status, terminal modes before and after, TALO's mark).
struct RealCase {
  test::ScratchDir work, out;
  RealCase() {
    work.copyFrom(test::goldenDir("textfile-affform2"));
    writeTalo("TALO", 0755);
  }
  // A TALO that leaves its mark in `out`.
  void writeTalo(const std::string& name, mode_t mode) const {
    work.write(name, "#!/bin/sh\necho ran > " + shellQuoted(out.path() + "/talo.ran") + "\n");
    ::chmod((work.path() + "/" + name).c_str(), mode);
  }
  bool taloRan() const { return ::access((out.path() + "/talo.ran").c_str(), F_OK) == 0; }
  // The program run as `program` (a command line) in the case directory,
  // with standard error on the terminal; afterwards the pane stays alive in
  // an ordinary shell command so that its terminal state can be read.
  std::string wrapped(const std::string& program) const {
    std::string o = shellQuoted(out.path());
    return "stty -g > " + o + "/before; " + program + "; echo $? > " + o + "/status; stty -g > " + o +
           "/after; exec cat";
  }
  // A line the shell has finished writing to a file of `out`.
  bool written(const std::string& name) const {
    return out.exists(name) && out.read(name).find('\n') != std::string::npos;
  }
  bool ended() const { return written("status"); }
  std::string status() const { return trimmed(out.read("status")); }
  static std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
};

// Sends key until the screen shows `next` (a key sent while the program
// still draws can fall into the type-ahead it discards).
bool pressUntil(test::TmuxPane& pane, const std::string& key, const std::function<bool()>& next) {
  return eventually([&] {
    pane.sendKeys(key);
    return eventually(next, std::chrono::seconds(2));
  });
}

void expectErrorScreenThenEnd(test::TmuxPane& pane, RealCase& c, int number,
                              const std::string& category, const std::string& line) {
  using namespace layout;
  // The screen is complete once the cursor has come to its place (tmux
  // counts from 0).
  ASSERT_TRUE(eventually([&] {
    return pane.property("cursor_y") == std::to_string(kErrorCursorRow - 1) &&
           pane.property("cursor_x") == std::to_string(kErrorCursorColumn - 1) &&
           pane.property("cursor_flag") == "1";
  })) << pane.screen();
  const std::string indent(kErrorColumn - 1, ' ');
  EXPECT_EQ(pane.row(kErrorTopRow), indent + "An Error Has Occurred...");
  EXPECT_EQ(pane.row(kErrorTopRow + kErrorRowStep), indent + category);
  EXPECT_EQ(pane.row(kErrorTopRow + 2 * kErrorRowStep), indent + "Error Number " + std::to_string(number));
  EXPECT_EQ(pane.row(kErrorTopRow + 3 * kErrorRowStep),
            std::string(kErrorEnterColumn - 1, ' ') + "Press Enter to end program...");
  // Other keys do not end it.
  pane.sendKeys("x");
  EXPECT_FALSE(eventually([&] { return c.ended(); }, std::chrono::seconds(1)));

  ASSERT_TRUE(pressUntil(pane, "Enter", [&] { return c.ended(); }));
  EXPECT_EQ(c.status(), std::to_string(number));
  // The terminal as it was: modes, visible cursor, and the plain line from
  // column 1, in the terminal's own colours.
  ASSERT_TRUE(eventually([&] { return c.written("after"); }));
  EXPECT_EQ(c.out.read("before"), c.out.read("after"));
  EXPECT_EQ(pane.property("cursor_flag"), "1");
  // Given back, the screen from before the run (empty here, on the
  // alternate screen's terminal) is there again with the cursor at column 1
  // of its first row: the line stands there.
  ASSERT_TRUE(eventually([&] { return pane.row(1) == line; })) << pane.screen();
  std::string attributed = pane.screenWithAttributes();
  std::size_t at = attributed.find(line);
  ASSERT_NE(at, std::string::npos);
  std::size_t rowStart = attributed.rfind('\n', at) + 1;
  EXPECT_TRUE(std::regex_match(attributed.substr(rowStart, at - rowStart),
                               std::regex("(\x1b\\[(0|39|49)?m)*")))
      << "colours left on the line";
  EXPECT_FALSE(c.taloRan()) << "TALO was started";
}

// The error screen on a terminal, one row per failure: a full disk at the
// last write (after the replace warning for the device "Will.TXT"), a
// directory the program may not write to, and TALO missing at the
// hand-back.
TEST(RealProgramErrors, ErrorScreenOnATerminalThenTheTerminalAsItWas) {
  if (!test::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  struct Row {
    const char* what;
    // Spoils the case; returns the command line that runs the program, or
    // "" when the row cannot run here.
    std::string (*spoil)(RealCase&);
    const char* answerC;  // the prompt answered with C first; nullptr: none
    int number;
    std::string category, line;
  } rows[] = {
      {"full disk",
       [](RealCase& c) -> std::string {
         if (::access("/dev/full", W_OK) != 0) return "";
         if (::symlink("/dev/full", (c.work.path() + "/Will.TXT").c_str()) != 0) return "";
         return shellQuoted(test::kProgram);
       },
       "The file WILL.TXT will be replaced", 61, "CHECK DISK OR DRIVE", "Will.TXT: disk full"},
      {"write-protected directory",
       [](RealCase& c) -> std::string {
         // Root writes through any mode bits: the program then runs as nobody.
         std::string program = shellQuoted(test::kProgram);
         if (::geteuid() == 0) {
           program = "setpriv --reuid=65534 --regid=65534 --clear-groups " + program;
           std::string probe = "cd " + shellQuoted(c.work.path()) + " && setpriv --reuid=65534 " +
                               "--regid=65534 --clear-groups test -r WillData.ZEP && echo ok";
           ::chmod(c.work.path().c_str(), 0755);
           if (shellOutput(probe) != "ok\n") return "";
         }
         ::chmod(c.work.path().c_str(), 0555);
         return program;
       },
       nullptr, 70, "REMOVE WRITE PROTECTION", "Will.TXT: permission denied or write-protected"},
      {"TALO missing",
       [](RealCase& c) -> std::string {
         ::unlink((c.work.path() + "/TALO").c_str());
         return shellQuoted(test::kProgram);
       },
       nullptr, 53, "CHECK DISK OR DRIVE", "TALO: file not found"},
  };
  std::string notHere;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    RealCase c;
    std::string program = r.spoil(c);
    if (program.empty()) {
      notHere += std::string(notHere.empty() ? "" : ", ") + r.what;
      continue;
    }
    test::TmuxPane pane(c.out.path(), "cd " + shellQuoted(c.work.path()) + " && " + c.wrapped(program));
    if (r.answerC) {
      ASSERT_TRUE(eventually([&] { return pane.shows(r.answerC); })) << pane.screen();
      ASSERT_TRUE(pressUntil(pane, "c", [&] { return pane.shows("An Error Has Occurred"); }));
    }
    expectErrorScreenThenEnd(pane, c, r.number, r.category, r.line);
    ::chmod(c.work.path().c_str(), 0700);
    if (r.number == kErrPermission) {
      EXPECT_FALSE(c.work.exists("Will.TXT"));
    }
  }
  // No writable /dev/full, or running as root without setpriv.
  if (!notHere.empty()) GTEST_SKIP() << "cannot be set up here: " << notHere;
}

}  // namespace
}  // namespace willasm
