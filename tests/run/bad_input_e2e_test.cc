// The real program on bad input and faults, one row per case: the error
// number it ends with (its exit status), the file or cause named on
// standard error, and the directory afterwards: which files exist, which
// are unchanged, and whether TALO was started. Runs have no terminal
// (keys, where a case needs one, come from standard input); the last test
// runs some of the cases on a pseudo-terminal and checks that the terminal
// is given back as it was. Every run is bounded: a hang fails the case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures.h"
#include "support/pseudo_terminal.h"

namespace willasm {
namespace {

constexpr auto kLimit = std::chrono::seconds(60);

// The case every row starts from: INSTR and the will to Will.TXT, both
// lists at two entries.
void writeGoodCase(const test::ScratchDir& dir, test::CaseFileBuilder caseFile = {}) {
  caseFile.answer(1, "Jane Quincy Testator").answer(7, "Y");
  caseFile.entries(0, {{"Anna", "Y"}, {"Ben", "Y"}}).entries(1, {{"Carl"}, {"Dora"}});
  dir.write("WillData.ZEP", caseFile.target(2).documentChoice(1).build());
  dir.write("DOCPAR.ZEP", test::docParams(60, 10, 75, 0, 0));
  dir.write("INSTR.ZEP", test::templateFrom({"Keep this will safe. ", "##", "", "##!", ""}));
  dir.write("WILL.ZEP", test::templateFrom({"I, @#01, declare this my will. ", "###", "",
                                            "I give to @#14. ", "##%IF15=Y", "",
                                            "I name @#32. ", "##^IF32 ~", "", "##!", ""}));
  dir.write("TALO", "#!/bin/sh\ntouch talo-started\n");
  ::chmod((dir.path() + "/TALO").c_str(), 0755);
}

std::string willWithArticles(int n) {
  std::vector<std::string> records;
  for (int i = 0; i < n; ++i) {
    records.push_back("Article text. ");
    records.push_back("###");
    records.push_back("");
  }
  records.push_back("##!");
  return test::templateFrom(records);
}

struct Outcome {
  int status = -1;     // exit status, or -1 when it did not end by itself
  bool signalled = false;
  std::string stderrText;
};

// Runs the program in dir with standard input from `keys`, without a
// terminal, as user `uid` when uid >= 0. Kills it after the limit.
Outcome runProgram(const test::ScratchDir& dir, const std::string& keys, int uid = -1) {
  if (!keys.empty() || !dir.exists(".keys")) dir.write(".keys", keys);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no controlling terminal
    int in = ::open((dir.path() + "/.keys").c_str(), O_RDONLY);
    int err = ::open((dir.path() + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || err < 0 || out < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(125);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (uid >= 0 && (::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0))
      ::_exit(126);
    ::execl(test::kProgram.c_str(), "willasm", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Outcome o;
  auto end = std::chrono::steady_clock::now() + kLimit;
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      o.stderrText = "(killed: no end within the limit)";
      return o;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
  o.signalled = WIFSIGNALED(status);
  o.stderrText = dir.read(".stderr");
  return o;
}

// The case's files by name with their contents (a link by its target).
std::map<std::string, std::string> snapshot(const test::ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const char* name : {"WillData.ZEP", "DOCPAR.ZEP", "INSTR.ZEP", "WILL.ZEP", "AFF1.ZEP",
                           "AFF2.ZEP", "AFF0.ZEP", "TALO", "Will.TXT", "talo-started"}) {
    std::string path = dir.path() + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t n = ::readlink(path.c_str(), target, sizeof target);
      files[name] = "-> " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    } else {
      files[name] = dir.read(name);
    }
  }
  return files;
}

struct BadInput {
  const char* name;
  // Breaks the good case.
  std::function<void(const test::ScratchDir&)> breakCase;
  int error;                 // the exit status; 0: the run ends by starting TALO
  const char* named;         // text on standard error
  const char* keys = "";     // standard input
  // Will.TXT afterwards: "absent", "present" (written by a run that got
  // through the assembly), "complete" (written to its last line), or "kept"
  // (an existing file left byte for byte). A run that fails during the
  // assembly leaves none.
  const char* willTxt = "absent";
  // The run has no right to write in the case directory (as root it is
  // made as an ordinary user, so that the permission holds).
  bool readOnlyDirectory = false;
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

void replaceIn(const test::ScratchDir& dir, const std::string& name, const std::string& from,
               const std::string& to) {
  std::string s = dir.read(name);
  std::size_t p = s.find(from);
  ASSERT_NE(p, std::string::npos) << from;
  dir.write(name, s.replace(p, from.size(), to));
}

const BadInput kCases[] = {
    {"MissingCaseFile", [](auto& d) { ::unlink((d.path() + "/WillData.ZEP").c_str()); }, 53,
     "WillData.ZEP"},
    {"MissingDocParams", [](auto& d) { ::unlink((d.path() + "/DOCPAR.ZEP").c_str()); }, 53,
     "DOCPAR.ZEP"},
    {"MissingTemplateIsNotCreated",
     [](auto& d) { ::unlink((d.path() + "/WILL.ZEP").c_str()); }, 53, "WILL.ZEP", "",
     "absent"},
    {"CaseFileCutAfterTheAnswers",
     [](auto& d) {
       std::string s = d.read("WillData.ZEP");
       std::size_t p = 0;
       for (int line = 0; line < 53; ++line) p = s.find("\r\n", p) + 2;
       d.write("WillData.ZEP", s.substr(0, p));
     },
     62, "WillData.ZEP"},
    {"Byte26BeforeTheEnd",
     [](auto& d) { replaceIn(d, "WillData.ZEP", "Anna\r\n", std::string("Anna\r\n\x1a", 7)); }, 62,
     "WillData.ZEP"},
    {"DocParamsCut", [](auto& d) { d.write("DOCPAR.ZEP", "60,10,75\r\n"); }, 62, "DOCPAR.ZEP"},
    {"NumberAboveRange", [](auto& d) { d.write("DOCPAR.ZEP", "32768,10,75,0,0\r\n"); }, 6,
     "DOCPAR.ZEP"},
    {"NumberBelowRange", [](auto& d) { replaceIn(d, "WillData.ZEP", "0,0,0,0,0,2,2", "-32769,0,0,0,0,2,2"); },
     6, "WillData.ZEP"},
    {"CountAbove32", [](auto& d) { replaceIn(d, "WillData.ZEP", "0,0,0,0,0,2,2", "0,0,0,0,0,33,2"); },
     9, "WillData.ZEP"},
    {"NegativeCountIsAnEmptyList",
     [](auto& d) {
       // List 0 at -1: its 16 lines are read as list 1 and the rest follows.
       d.write("WillData.ZEP", test::CaseFileBuilder().answer(1, "Jane").target(2).build());
       replaceIn(d, "WillData.ZEP", "0,0,0,0,0,0,0", "0,0,0,0,0,-1,0");
     },
     0, "", "", "present"},
    {"TemplateWithoutEndRecord",
     [](auto& d) { d.write("WILL.ZEP", test::templateFrom({"Text. ", "##", "", "More. "})); }, 62,
     "WILL.ZEP", "", "absent"},
    {"RecordCutOff",
     [](auto& d) { d.write("WILL.ZEP", test::templateFrom({"Text. ", "##", ""}) + " 50Only a part"); },
     62, "WILL.ZEP", "", "absent"},
    {"EmptyTemplate", [](auto& d) { d.write("WILL.ZEP", ""); }, 62, "WILL.ZEP", "", "absent"},
    {"RunawayReferences",
     [](auto& d) {
       writeGoodCase(d, test::CaseFileBuilder().answer(5, "again @#06").answer(6, "and @#05"));
       replaceIn(d, "WILL.ZEP", "@#01", "@#05");
     },
     14, "", "", "absent"},
    {"AnswerWithAWordTooLong",
     [](auto& d) { replaceIn(d, "WillData.ZEP", "Jane Quincy Testator", std::string(33000, 'x')); },
     6,
     "WILL.ZEP: record 1: a word of 33002 characters, more than the 32767 a word may have (the "
     "length of a word out of range), from answer 1 (WillData.ZEP, line 1) inserted there\n",
     "", "absent"},
    {"TemplateWithAWordTooLong",
     [](auto& d) {
       std::vector<std::string> records(40, std::string(900, 'w'));
       records.insert(records.end(), {"##", "", "##!", ""});
       d.write("WILL.ZEP", test::templateFrom(records));
     },
     6, "WILL.ZEP: the block that ends at record 41: a word of 36001 characters", "", "absent"},
    {"HundredArticles", [](auto& d) { d.write("WILL.ZEP", willWithArticles(100)); }, 9, "",
     "", "absent"},
    {"NinetyNineArticlesAreFine", [](auto& d) { d.write("WILL.ZEP", willWithArticles(99)); }, 0,
     "", "", "present"},
    {"ScreenDocumentOf1001LinesEndsInTheViewer",
     [](auto& d) {
       replaceIn(d, "WillData.ZEP", "\r\n2,1,0\r\n", "\r\n0,1,0\r\n");
       std::vector<std::string> records;
       for (int i = 0; i < 600; ++i) records.insert(records.end(), {"Line. ", "##", ""});
       records.push_back("##!");
       d.write("WILL.ZEP", test::templateFrom(records));
     },
     0, "", "\x1b"},
    {"UnknownOutputTarget", [](auto& d) { replaceIn(d, "WillData.ZEP", "\r\n2,1,0\r\n", "\r\n3,1,0\r\n"); },
     5, "WillData.ZEP"},
    // Without a terminal the error screen's lines come on standard error
    // before the line that names the failure.
    {"TaloMissing", [](auto& d) { ::unlink((d.path() + "/TALO").c_str()); }, 53,
     "An Error Has Occurred...\nCHECK DISK OR DRIVE\nError Number 53\n"
     "Press Enter to end program...\nTALO: file not found\n",
     "", "complete"},
    {"TaloNotExecutable", [](auto& d) { ::chmod((d.path() + "/TALO").c_str(), 0644); }, 53,
     "Error Number 53\nPress Enter to end program...\nTALO: not an executable program\n", "",
     "complete"},
    {"TaloFoundInAnyLetterCase",
     [](auto& d) { ::rename((d.path() + "/TALO").c_str(), (d.path() + "/talo").c_str()); }, 0, "",
     "", "complete"},
    {"ExistingWillTxtKeptOnR", [](auto& d) { d.write("Will.TXT", "the user's own file\r\n"); }, 0,
     "", "R", "kept"},
    {"FullDisk",
     [](auto& d) { ::symlink("/dev/full", (d.path() + "/Will.TXT").c_str()); }, 61, "Will.TXT",
     "C", "kept"},
    {"ReadOnlyDirectory",
     [](auto& d) {
       // The files the test itself writes during the run.
       for (const char* name : {".keys", ".stderr"}) {
         d.write(name, "");
         ::chmod((d.path() + "/" + name).c_str(), 0666);
       }
     },
     70, "Will.TXT: permission denied", "", "absent", true},
};

class BadInputE2e : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputE2e, EndsWithItsNumberAndLeavesTheFilesAsTheyShouldBe) {
  const BadInput& c = GetParam();
  test::ScratchDir dir;
  writeGoodCase(dir);
  c.breakCase(dir);
  if (::testing::Test::HasFatalFailure()) return;
  auto before = snapshot(dir);

  if (c.readOnlyDirectory) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  }
  int uid = c.readOnlyDirectory && ::geteuid() == 0 ? 65534 : -1;
  Outcome o = runProgram(dir, c.keys, uid);
  if (c.readOnlyDirectory) ::chmod(dir.path().c_str(), 0755);
  ASSERT_FALSE(o.signalled) << "crashed: " << o.stderrText;
  ASSERT_EQ(o.status, c.error) << o.stderrText;
  if (c.error != 0) {
    EXPECT_NE(o.stderrText.find(c.named), std::string::npos) << o.stderrText;
    EXPECT_FALSE(dir.exists("talo-started"));
  } else {
    EXPECT_TRUE(dir.exists("talo-started")) << o.stderrText;
  }

  auto after = snapshot(dir);
  // Input files: exactly as they were, none created.
  for (const char* name : {"WillData.ZEP", "DOCPAR.ZEP", "INSTR.ZEP", "WILL.ZEP", "AFF1.ZEP",
                           "AFF2.ZEP", "AFF0.ZEP", "TALO"}) {
    EXPECT_EQ(before.count(name), after.count(name)) << name;
    if (before.count(name) && after.count(name)) {
      EXPECT_EQ(before[name], after[name]) << name;
    }
  }
  std::string kind = c.willTxt;
  if (kind == "absent") {
    EXPECT_FALSE(dir.exists("Will.TXT"));
  } else if (kind == "present") {
    EXPECT_TRUE(dir.exists("Will.TXT"));
  } else if (kind == "complete") {
    const std::string lastLine = std::string(36, '*') + "\r\n";
    std::string text = dir.exists("Will.TXT") ? dir.read("Will.TXT") : "";
    EXPECT_GT(text.size(), lastLine.size());
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), lastLine.size())), lastLine);
  } else {
    EXPECT_EQ(after["Will.TXT"], before["Will.TXT"]);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputE2e, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Failures on a pseudo-terminal of 80x25: the answer to a prompt where the
// case has one, the error screen, Enter, and then the terminal as it was
// found: the same termios modes, the cursor shown and wrapping at the
// margin switched on again.
TEST(BadInputE2eTerminal, TerminalIsGivenBackAfterTheErrorScreen) {
  for (std::string name : {"MissingCaseFile", "RunawayReferences", "FullDisk"}) {
    SCOPED_TRACE(name);
    const BadInput* c = nullptr;
    for (const BadInput& row : kCases)
      if (row.name == name) c = &row;
    ASSERT_NE(c, nullptr);
    test::ScratchDir dir;
    writeGoodCase(dir);
    c->breakCase(dir);

    test::PseudoTerminal pty;
    const termios before = pty.modes();
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      ::ioctl(pty.slave(), TIOCSCTTY, 0);
      int err = ::open((dir.path() + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ::dup2(pty.slave(), 0);
      ::dup2(pty.slave(), 1);
      ::dup2(err, 2);
      ::close(pty.master());
      ::setenv("TERM", "xterm", 1);
      if (::chdir(dir.path().c_str()) != 0) ::_exit(125);
      ::execl(test::kProgram.c_str(), "willasm", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::string out;
    bool answered = false, ended = false;
    int status = 0;
    // A key is sent again every 200 ms until the next stage shows: the
    // program may drop type-ahead when it puts up a prompt or the screen.
    auto lastSent = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    auto send = [&](const char* key) {
      if (std::chrono::steady_clock::now() - lastSent < std::chrono::milliseconds(200)) return;
      pty.type(key);
      lastSent = std::chrono::steady_clock::now();
    };
    auto end = std::chrono::steady_clock::now() + kLimit;
    while (std::chrono::steady_clock::now() < end) {
      out += pty.output(20);
      ended = out.find("Press Enter to end program") != std::string::npos;
      if (ended) {
        send("\r");
      } else if (*c->keys && out.find("to continue with document assembly") != std::string::npos) {
        send(c->keys);
        answered = true;
      }
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        break;
      }
    }
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "no end within the limit";
    }
    // What the program wrote last, the restoring sequences among it.
    out += pty.output(50);
    const termios after = pty.modes();

    EXPECT_TRUE(ended) << (answered ? "answered; " : "") << out;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c->error);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
    // The last word on the cursor and on wrapping is "on".
    std::size_t cursor = out.rfind("\x1b[?25");
    ASSERT_NE(cursor, std::string::npos);
    EXPECT_EQ(out.substr(cursor + 5, 1), "h");
    std::size_t wrap = out.rfind("\x1b[?7");
    if (wrap != std::string::npos) {
      EXPECT_EQ(out.substr(wrap + 4, 1), "h") << out;
    }
  }
}

}  // namespace
}  // namespace willasm
