// The real program in hostile surroundings, one row per case: what is done
// to its files, descriptors, environment and print command, the exit status
// it must end with, the time and the memory it may take at most, and what
// the folder holds afterwards. Print-command rows also check that no
// process of the command is left. Time-outs are set small through the
// environment, so that no row waits the real 30 seconds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/fixtures.h"
#include "support/pseudo_terminal.h"
#include "support/sanitizer.h"
#include "support/shell.h"

namespace willasm {
namespace {

const std::string kCase = "textfile-affform2";
// Its templates printed: the golden case that expects the printer stream.
const std::string kPrintedCase = "printer-draft";
using test::kMeasureMemory;

// How the program is started: its standard descriptors, its environment,
// and what the test does while it runs.
struct Surroundings {
  explicit Surroundings(const test::ScratchDir& d) : dir(d) {}
  const test::ScratchDir& dir;
  std::string keys;       // standard input, from a file
  std::string stdinPath;  // standard input from this path instead
  std::string pipeFrom;   // standard input from this shell command instead
  std::string stdoutPath = "/dev/null";
  bool closedPipeOut = false;  // standard output a pipe nobody reads
  bool closeIn = false, closeOut = false, closeErr = false;
  rlim_t fileSizeLimit = RLIM_INFINITY;  // bytes a file may grow to (ulimit -f)
  std::vector<std::pair<std::string, std::string>> env;
  // Runs in the test while the program does; gets its process id.
  std::function<void(pid_t)> during;

  void setTarget(int target) const { setOutputTarget(dir, target); }
  // The printer as target, LPT1 the print command.
  void printTo(const std::string& command) {
    setTarget(1);
    env.emplace_back("WILLASM_LPT1", "|" + command);
  }
  // The case of kPrintedCase (the same templates, on continuous paper) to
  // a print command that keeps the stream in printed.prn.
  void printCaseToFile() {
    for (const char* name : {"WillData.ZEP", "DOCPAR.ZEP"})
      dir.write(name, test::sourceFile("tests/golden/" + kPrintedCase + "/" + name));
    env.emplace_back("WILLASM_LPT1", "|cat > printed.prn");
  }
  void link(const std::string& name, const std::string& to) const {
    ::unlink((dir.path() + "/" + name).c_str());
    ASSERT_EQ(::symlink(to.c_str(), (dir.path() + "/" + name).c_str()), 0);
  }
  void fifo(const std::string& name) const {
    ::unlink((dir.path() + "/" + name).c_str());
    ASSERT_EQ(::mkfifo((dir.path() + "/" + name).c_str(), 0644), 0);
  }
  std::string path(const std::string& name) const { return dir.path() + "/" + name; }
};

struct Outcome {
  int status = -1000;  // exit status, or minus the signal that ended it
  double seconds = 0;
  long peakKb = 0;
  std::string stderrText;
};

Outcome run(Surroundings& s, std::chrono::seconds limit) {
  const test::ScratchDir& dir = s.dir;
  if (s.stdinPath.empty() && s.pipeFrom.empty()) dir.write(".keys", s.keys);
  // The peak memory of a child counts what it held before its exec: a
  // copy of this process. What the rows built is given back first.
  ::malloc_trim(0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no controlling terminal
    if (::chdir(dir.path().c_str()) != 0) ::_exit(125);
    for (const auto& [name, value] : s.env) ::setenv(name.c_str(), value.c_str(), 1);
    int in = s.pipeFrom.empty()
                 ? ::open(s.stdinPath.empty() ? ".keys" : s.stdinPath.c_str(), O_RDONLY)
                 : ::open("/dev/null", O_RDONLY);
    int err = ::open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int out = ::open(s.stdoutPath.c_str(), O_WRONLY);
    if (s.closedPipeOut) {
      int p[2];
      if (::pipe(p) != 0) ::_exit(125);
      ::close(p[0]);
      out = p[1];
    }
    if (in < 0 || err < 0 || out < 0) ::_exit(125);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (int fd = 3; fd < 64; ++fd) ::close(fd);
    if (s.closeIn) ::close(0);
    if (s.closeOut) ::close(1);
    if (s.closeErr) ::close(2);
    struct rlimit fileSize = {s.fileSizeLimit, s.fileSizeLimit};
    if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) ::_exit(125);
    std::string line =
        (s.pipeFrom.empty() ? "" : s.pipeFrom + " | ") + "exec '" + test::kProgram + "'";
    ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (s.during) s.during(pid);
  Outcome o;
  int status = 0;
  struct rusage usage {};
  auto end = start + limit;
  for (;;) {
    pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      o.stderrText = "(killed: no end within " + std::to_string(limit.count()) + " s)";
      return o;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.peakKb = usage.ru_maxrss;
  if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) o.status = -WTERMSIG(status);
  o.stderrText = dir.read(".stderr");
  return o;
}

// Waits (bounded) until the file is there; the print commands of the rows
// leave their process id in one when they start.
bool appears(const test::ScratchDir& dir, const std::string& name) {
  return test::eventually([&] { return dir.exists(name) && !dir.read(name).empty(); });
}

// Standard input from a named pipe the test writes to while the program runs.
void keysLater(Surroundings& s, std::function<void(int fd, pid_t pid)> feed) {
  s.fifo(".keypipe");
  s.stdinPath = s.path(".keypipe");
  std::string path = s.stdinPath;
  s.during = [path, feed](pid_t pid) {
    int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    feed(fd, pid);
    ::close(fd);
  };
}

const char* const kOldWill = "the old will\r\n";
// The command of print rows that must be ended: it leaves its process id
// and never reads.
const char* const kNeverReads = "echo $$ > cmd.pid; exec sleep 1000";

// A will template that takes a while to assemble (many short blocks).
std::string longWill() {
  std::string block =
      test::templateFrom({"I give the sum of one dollar to each of my friends. ", "##", ""});
  std::string out;
  out.reserve(block.size() * 300000 + 16);
  for (int i = 0; i < 300000; ++i) out += block;
  return out + test::templateFrom({"##!"});
}

// Stops a run that replaces the old Will.TXT at the interrupt prompt, with
// the new one half written under its temporary name, and then does `then`
// to it (an answer, a signal).
void interruptWhileWriting(Surroundings& s, std::function<void(int fd, pid_t pid)> then) {
  s.dir.write("Will.TXT", kOldWill);
  s.dir.write("WILL.ZEP", longWill());
  const test::ScratchDir* dir = &s.dir;
  keysLater(s, [dir, then](int fd, pid_t pid) {
    ASSERT_EQ(::write(fd, "C", 1), 1);  // the replace warning
    ASSERT_TRUE(test::eventually([&] {
      for (const std::string& n : dir->names())
        if (n.rfind(".Will.TXT.", 0) == 0) return true;
      return false;
    }));
    ASSERT_EQ(::write(fd, "\x03", 1), 1);  // Ctrl-C
    ASSERT_TRUE(test::eventually([&] {
      return dir->read(".stderr").find("You have interrupted the document assembly.") !=
             std::string::npos;
    }));
    then(fd, pid);
  });
}

struct Row {
  const char* name;
  std::function<void(Surroundings&)> setup;
  int status;             // exit status; negative: ended by that signal
  int seconds;            // at most
  long memoryKb;          // peak at most
  // Names in the folder afterwards besides the case files.
  std::vector<std::string> after;
  // Will.TXT: "absent", "old" (kOldWill left as it was), "complete" (the
  // golden case's), "kept" (a link or named pipe left in its place).
  const char* willTxt;
  const char* stderrHas = "";
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

constexpr long k16Mb = 16 * 1024;

std::string digits(std::size_t n) { return std::string(n, '7'); }

const Row kRows[] = {
    // Input that never ends or is too big.
    {"CaseFileIsDevZero", [](Surroundings& s) { s.link("WillData.ZEP", "/dev/zero"); }, 53, 5,
     k16Mb, {}, "absent", "WillData.ZEP: not a regular file"},
    {"DocParamsIsDevUrandom", [](Surroundings& s) { s.link("DOCPAR.ZEP", "/dev/urandom"); }, 53, 5,
     k16Mb, {}, "absent", "DOCPAR.ZEP: not a regular file"},
    {"CaseFileIsANamedPipe", [](Surroundings& s) { s.fifo("WillData.ZEP"); }, 53, 5, k16Mb, {},
     "absent", "WillData.ZEP: not a regular file"},
    {"TemplateIsANamedPipe", [](Surroundings& s) { s.fifo("WILL.ZEP"); }, 53, 5, k16Mb, {},
     "absent", "WILL.ZEP: not a regular file"},
    {"TemplateIsADirectory",
     [](Surroundings& s) {
       ::unlink(s.path("WILL.ZEP").c_str());
       ASSERT_EQ(::mkdir(s.path("WILL.ZEP").c_str(), 0755), 0);
     },
     53, 5, k16Mb, {}, "absent", "WILL.ZEP: is a directory"},
    {"WillTxtIsANamedPipeNobodyReads",
     [](Surroundings& s) {
       s.fifo("Will.TXT");
       s.keys = "C";
     },
     68, 5, k16Mb, {"Will.TXT"}, "kept", "Will.TXT"},
    {"CaseFileOver1MiB",
     [](Surroundings& s) {
       s.dir.write("WillData.ZEP", s.dir.read("WillData.ZEP") + "\x1a" + std::string(3 << 20, 'x'));
     },
     7, 5, k16Mb, {}, "absent", "WillData.ZEP"},
    {"DigitStringOf8MbInDocParams",
     [](Surroundings& s) { s.dir.write("DOCPAR.ZEP", digits(8 << 20) + ",8,72,0,0\r\n"); }, 7, 5,
     k16Mb, {}, "absent", "DOCPAR.ZEP"},
    {"LongDigitStringIsCutOnStandardError",
     [](Surroundings& s) { s.dir.write("DOCPAR.ZEP", digits(500000) + ",8,72,0,0\r\n"); }, 6, 5,
     k16Mb, {}, "absent", "DOCPAR.ZEP, line 1, lines per page: number out of range: 777"},
    {"ControlBytesOfACaseFileAreShownAsEscapes",
     [](Surroundings& s) { s.dir.write("DOCPAR.ZEP", "99999\x1b]2;title\x07\x1b[2J,8,72,0,0\r\n"); },
     6, 5, k16Mb, {}, "absent", "99999\\x1b]2;title\\x07\\x1b[2J"},
    {"EveryControlByteOfACaseFileIsShownAsAnEscape",
     [](Surroundings& s) {
       // All but the ones that end a number (line ends) stand in its text.
       std::string token = "99999";
       for (int c = 0; c < 160; ++c)
         if ((c < 32 || c >= 127) && c != '\r' && c != '\n') token.push_back(static_cast<char>(c));
       s.dir.write("DOCPAR.ZEP", token + ",8,72,0,0\r\n");
     },
     6, 5, k16Mb, {}, "absent", "99999\\x00\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\\x09\\x0b"},
    {"TemplateBlockOver1MiB",
     [](Surroundings& s) {
       std::vector<std::string> records(1100, std::string(998, 'w') + "^");
       records.insert(records.end(), {"##", "", "##!", ""});
       s.dir.write("WILL.ZEP", test::templateFrom(records));
     },
     14, 5, k16Mb, {}, "absent", "WILL.ZEP"},
    {"TemplateOfEmptyRecordsOnly",
     [](Surroundings& s) {
       std::vector<std::string> records(300000, "");
       records.insert(records.end(), {"##", "", "##!", ""});
       s.dir.write("WILL.ZEP", test::templateFrom(records));
     },
     14, 5, k16Mb, {}, "absent", "WILL.ZEP"},
    {"KeysFromDevZero", [](Surroundings& s) { s.stdinPath = "/dev/zero"; }, 0, 5, k16Mb,
     {"Will.TXT", "talo-started"}, "complete"},
    {"KeysFromYesThatNeverEnds",
     [](Surroundings& s) {
       s.dir.write("Will.TXT", kOldWill);
       s.pipeFrom = "yes C";
     },
     0, 5, k16Mb, {"Will.TXT", "talo-started"}, "complete"},

    // Descriptors and output that fail.
    {"StandardDescriptorsClosed",
     [](Surroundings& s) {
       s.dir.write("Will.TXT", kOldWill);
       s.closeIn = s.closeOut = s.closeErr = true;
     },
     // The closed input answers the replace warning with R.
     0, 5, k16Mb, {"Will.TXT", "talo-started"}, "old"},
    {"StandardDescriptorsClosedWhilePrinting",
     [](Surroundings& s) {
       s.printCaseToFile();
       s.closeIn = s.closeOut = s.closeErr = true;
     },
     0, 5, k16Mb, {"printed.prn", "talo-started"}, "absent"},
    {"ScreenDocumentToAFullDisk",
     [](Surroundings& s) {
       s.setTarget(0);
       s.stdoutPath = "/dev/full";
     },
     61, 5, k16Mb, {}, "absent", "standard output: disk full"},
    {"ScreenDocumentToAClosedPipe",
     [](Surroundings& s) {
       s.setTarget(0);
       s.closedPipeOut = true;
     },
     71, 5, k16Mb, {}, "absent", "standard output: the reading side closed"},
    {"FailedRunLeavesTheOldWillTxt",
     [](Surroundings& s) {
       s.dir.write("Will.TXT", kOldWill);
       s.dir.write("WILL.ZEP", test::templateFrom({"Text. ", "##", "", "More. "}));
       s.keys = "C";
     },
     62, 5, k16Mb, {"Will.TXT"}, "old", "WILL.ZEP"},
    {"WillTxtOnAFullDiskStaysALink",
     [](Surroundings& s) {
       s.link("Will.TXT", "/dev/full");
       s.keys = "C";
     },
     61, 5, k16Mb, {"Will.TXT"}, "kept", "Will.TXT: disk full"},
    // Past the size a file may have (ulimit -f): a failed write, the
    // temporary file gone, the old file kept.
    {"WillTxtPastTheFileSizeLimit",
     [](Surroundings& s) {
       s.dir.write("Will.TXT", kOldWill);
       s.fileSizeLimit = 1024;
       s.keys = "C";
     },
     61, 5, k16Mb, {"Will.TXT"}, "old", "Will.TXT: disk full"},
    {"PdfPastTheFileSizeLimit",
     [](Surroundings& s) {
       s.setTarget(1);
       s.env.emplace_back("WILLASM_LPT1", "pdf:out.pdf");
       s.fileSizeLimit = 1024;
     },
     61, 5, k16Mb, {}, "absent", "out.pdf: disk full"},

    // Print commands.
    {"CommandThatNeverReadsTimesOut", [](Surroundings& s) { s.printTo(kNeverReads); }, 24, 10,
     k16Mb, {"cmd.pid"}, "absent", "the print command does not end"},
    {"CommandThatIgnoresSigtermIsKilled",
     [](Surroundings& s) {
       s.printTo("trap '' TERM; echo $$ > cmd.pid; while :; do sleep 1; done");
     },
     24, 10, k16Mb, {"cmd.pid"}, "absent", "LPT1"},
    {"CommandThatReadsAPartOnly", [](Surroundings& s) { s.printTo("head -c 100 >/dev/null"); }, 68,
     5, k16Mb, {}, "absent", "ended before it took the whole stream"},
    {"CommandThatReadsNothing", [](Surroundings& s) { s.printTo("true"); }, 68, 5, k16Mb, {},
     "absent", "ended before it took the whole stream"},
    // Printer port settings that name no printer: refused, no file made.
    {"PortSettingThatIsBlank",
     [](Surroundings& s) {
       s.setTarget(1);
       s.env.emplace_back("WILLASM_LPT1", " ");
     },
     5, 5, k16Mb, {}, "absent", "WILLASM_LPT1: blank, it names no printer"},
    {"PortSettingWithALineEnd",
     [](Surroundings& s) {
       s.setTarget(1);
       s.env.emplace_back("WILLASM_LPT1", "a\nb");
     },
     5, 5, k16Mb, {}, "absent", "WILLASM_LPT1: holds a line end: a\\x0ab\n"},
    {"PdfPortThatNamesNoFile",
     [](Surroundings& s) {
       s.setTarget(1);
       s.env.emplace_back("WILLASM_LPT1", "pdf:");
     },
     5, 5, k16Mb, {}, "absent", "WILLASM_LPT1: pdf: names no PDF file"},
    {"PdfPortThatNamesABlankFile",
     [](Surroundings& s) {
       s.setTarget(1);
       s.env.emplace_back("WILLASM_LPT1", "pdf: \t");
     },
     5, 5, k16Mb, {}, "absent", "WILLASM_LPT1: pdf: names no PDF file"},
    {"PdfPortInAFolderThatIsNotThere",
     [](Surroundings& s) {
       s.setTarget(1);
       s.env.emplace_back("WILLASM_LPT1", "pdf:no-folder/will.pdf");
     },
     53, 5, k16Mb, {}, "absent", "no-folder/will.pdf: file not found"},
    {"PdfPortOnANamedPipeNobodyReads",
     [](Surroundings& s) {
       s.setTarget(1);
       s.fifo("out.pdf");
       s.env.emplace_back("WILLASM_LPT1", "pdf:out.pdf");
     },
     68, 5, k16Mb, {"out.pdf"}, "absent", "out.pdf: a named pipe that no program reads"},
    {"CommandThatTakesEverything", [](Surroundings& s) { s.printCaseToFile(); }, 0, 5,
     k16Mb, {"printed.prn", "talo-started"}, "absent"},
    {"InterruptKeyWhileTheCommandHangs",
     [](Surroundings& s) {
       s.printTo(kNeverReads);
       s.env.emplace_back("WILLASM_DEVICE_TIMEOUT_MS", "60000");
       const test::ScratchDir* dir = &s.dir;
       keysLater(s, [dir](int fd, pid_t) {
         ASSERT_TRUE(appears(*dir, "cmd.pid"));
         ASSERT_EQ(::write(fd, "\x03R", 2), 2);  // Ctrl-C, then R at the prompt
       });
     },
     0, 10, k16Mb, {"cmd.pid", "talo-started", ".keypipe"}, "absent"},
    {"SigtermWhileTheCommandRuns",
     [](Surroundings& s) {
       s.printTo(kNeverReads);
       s.env.emplace_back("WILLASM_DEVICE_TIMEOUT_MS", "60000");
       const test::ScratchDir* dir = &s.dir;
       s.during = [dir](pid_t pid) {
         ASSERT_TRUE(appears(*dir, "cmd.pid"));
         ::kill(pid, SIGTERM);
       };
     },
     -SIGTERM, 10, k16Mb, {"cmd.pid"}, "absent"},

    {"SighupInTheGraceOfACommandThatIgnoresSigterm",
     [](Surroundings& s) {
       // The command notes the SIGTERM and goes on; a SIGHUP comes in the
       // grace time. The command must still be killed at its end.
       s.printTo("trap 'echo x > term.seen' TERM; echo $$ > cmd.pid; while :; do sleep 1; done");
       s.env.emplace_back("WILLASM_DEVICE_TIMEOUT_MS", "60000");
       s.env.emplace_back("WILLASM_KILL_GRACE_MS", "1500");
       const test::ScratchDir* dir = &s.dir;
       s.during = [dir](pid_t pid) {
         ASSERT_TRUE(appears(*dir, "cmd.pid"));
         ::kill(pid, SIGTERM);
         ASSERT_TRUE(appears(*dir, "term.seen"));
         ::kill(pid, SIGHUP);
       };
     },
     -SIGTERM, 10, k16Mb, {"cmd.pid", "term.seen"}, "absent"},

    {"TwoSigtermsAtOnceToACommandThatIgnoresThem",
     [](Surroundings& s) {
       // The second signal comes before the first one's handler can have
       // done anything: the command is still ended, and nothing outlives
       // the run.
       s.printTo("trap '' TERM; echo $$ > cmd.pid; while :; do sleep 1; done");
       s.env.emplace_back("WILLASM_DEVICE_TIMEOUT_MS", "60000");
       const test::ScratchDir* dir = &s.dir;
       s.during = [dir](pid_t pid) {
         ASSERT_TRUE(appears(*dir, "cmd.pid"));
         ::kill(pid, SIGTERM);
         ::kill(pid, SIGTERM);
       };
     },
     -SIGTERM, 10, k16Mb, {"cmd.pid"}, "absent"},

    {"AnswerRWhileWillTxtIsWritten",
     [](Surroundings& s) {
       interruptWhileWriting(s, [](int fd, pid_t) { ASSERT_EQ(::write(fd, "R", 1), 1); });
     },
     0, 20, k16Mb, {"Will.TXT", "talo-started", ".keypipe"}, "old"},
    {"SigtermWhileWillTxtIsWritten",
     [](Surroundings& s) {
       interruptWhileWriting(s, [](int, pid_t pid) { ::kill(pid, SIGTERM); });
     },
     -SIGTERM, 20, k16Mb, {"Will.TXT", ".keypipe"}, "old"},

    // The main program.
    {"TaloIsAScriptWithoutTheShellLine",
     [](Surroundings& s) {
       s.dir.write("TALO", "touch talo-started\n");
       ::chmod(s.path("TALO").c_str(), 0755);
     },
     0, 5, k16Mb, {"Will.TXT", "talo-started"}, "complete"},
};

class HostileSurroundings : public ::testing::TestWithParam<Row> {};

TEST_P(HostileSurroundings, EndWithTheirStatusInBoundedTimeAndMemory) {
  const Row& row = GetParam();
  test::ScratchDir dir;
  dir.copyFrom(test::goldenDir(kCase));
  dir.write("TALO", "#!/bin/sh\ntouch talo-started\n");
  ::chmod((dir.path() + "/TALO").c_str(), 0755);
  Surroundings s(dir);
  s.env = {{"WILLASM_DEVICE_TIMEOUT_MS", "300"}, {"WILLASM_KILL_GRACE_MS", "300"}};
  row.setup(s);
  if (::testing::Test::HasFatalFailure()) return;
  std::set<std::string> before;
  for (const std::string& n : dir.names()) before.insert(n);

  Outcome o = run(s, std::chrono::seconds(60));
  EXPECT_EQ(o.status, row.status) << o.stderrText;
  EXPECT_LE(o.seconds, row.seconds);
  if (kMeasureMemory) {
    EXPECT_LE(o.peakKb, row.memoryKb);
  }
  if (*row.stderrHas) {
    EXPECT_NE(o.stderrText.find(row.stderrHas), std::string::npos) << o.stderrText;
  }
  std::size_t lineStart = 0;
  while (lineStart < o.stderrText.size()) {
    std::size_t end = o.stderrText.find('\n', lineStart);
    if (end == std::string::npos) end = o.stderrText.size();
    EXPECT_LE(end - lineStart, 200u) << "a diagnostic line longer than 200 bytes";
    for (std::size_t i = lineStart; i < end; ++i) {
      auto c = static_cast<unsigned char>(o.stderrText[i]);
      EXPECT_FALSE(c < 32 || (c >= 127 && c < 160)) << "control byte " << int(c) << " on standard error";
    }
    lineStart = end + 1;
  }

  // The folder: the case files and exactly the names the row expects.
  std::set<std::string> expected = {"AFF0.ZEP",  "AFF1.ZEP", "AFF2.ZEP", "DOCPAR.ZEP",  "INSTR.ZEP",
                                    "WILL.ZEP",  "TALO",     ".stderr",  "WillData.ZEP"};
  if (s.stdinPath.empty() && s.pipeFrom.empty()) expected.insert(".keys");
  expected.insert(row.after.begin(), row.after.end());
  std::set<std::string> names;
  for (const std::string& n : dir.names()) names.insert(n);
  EXPECT_EQ(names, expected);

  std::string will = row.willTxt;
  struct stat st {};
  bool there = ::lstat((dir.path() + "/Will.TXT").c_str(), &st) == 0;
  if (will == "absent") {
    EXPECT_FALSE(there);
  } else if (will == "kept") {
    EXPECT_TRUE(there && !S_ISREG(st.st_mode));
  } else if (will == "old") {
    EXPECT_EQ(dir.read("Will.TXT"), kOldWill);
  } else {
    EXPECT_EQ(test::withoutDateAndTime(dir.read("Will.TXT")),
              test::withoutDateAndTime(test::goldenExpected(kCase, "Will.TXT")));
  }
  if (names.count("printed.prn")) {
    EXPECT_EQ(test::withoutDateAndTime(dir.read("printed.prn")),
              test::withoutDateAndTime(test::goldenExpected(kPrintedCase, "printer.bin")));
  }
  if (names.count("cmd.pid")) {
    EXPECT_TRUE(test::processEnded(dir.read("cmd.pid"))) << "the command is left";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileSurroundings, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The program on a terminal of its own, in a foreground process group of
// its own under a session leader, as a shell with job control runs it (a
// stop signal to a group without such a parent would be dropped).
struct JobOnTerminal {
  test::PseudoTerminal terminal;
  pid_t leader = -1, program = -1;
  std::string out;  // everything the program drew
  termios before = terminal.modes();  // the modes before the program started

  explicit JobOnTerminal(const test::ScratchDir& dir) {
    int slave = terminal.slave();
    int report[2], go[2];
    EXPECT_EQ(::pipe(report), 0);
    EXPECT_EQ(::pipe(go), 0);
    leader = ::fork();
    if (leader == 0) {
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      pid_t child = ::fork();
      if (child == 0) {
        ::setpgid(0, 0);
        char byte;
        if (::read(go[0], &byte, 1) != 1) ::_exit(125);  // in the foreground first
        int err = ::open((dir.path() + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(err, 2);
        ::setenv("TERM", "xterm", 1);
        if (::chdir(dir.path().c_str()) != 0) ::_exit(125);
        ::execl(test::kProgram.c_str(), "willasm", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ::setpgid(child, child);
      ::tcsetpgrp(slave, child);
      if (::write(report[1], &child, sizeof child) != sizeof child) ::_exit(125);
      if (::write(go[1], "g", 1) != 1) ::_exit(125);
      int st = 0;
      while (::waitpid(child, &st, 0) < 0) {
      }
      ::_exit(WIFEXITED(st) ? WEXITSTATUS(st) : 100 + WTERMSIG(st));
    }
    EXPECT_EQ(::read(report[0], &program, sizeof program), static_cast<ssize_t>(sizeof program));
    for (int fd : {report[0], report[1], go[0], go[1]}) ::close(fd);
  }
  ~JobOnTerminal() {
    if (leader > 0) {
      ::kill(program, SIGKILL);
      ::waitpid(leader, nullptr, 0);
    }
  }
  void drain() { out += terminal.output(0); }
  // Polls (drawing what comes) until condition holds.
  bool until(const std::function<bool()>& condition) {
    return test::eventually([&] {
      drain();
      return condition();
    });
  }
  char state() const {
    std::ifstream stat("/proc/" + std::to_string(program) + "/stat");
    std::string pidField, comm;
    char st = '?';
    stat >> pidField >> comm >> st;
    return st;
  }
  termios modes() const { return terminal.modes(); }
};

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Stopped at a prompt, the terminal is as it was before the run (normal
// mode, cursor shown, wrapping on); continued, the program's modes and its
// screen come back and the run goes on to the answer.
TEST(HostileTerminal, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(sig));
    test::ScratchDir dir;
    dir.copyFrom(test::goldenDir(kCase));
    dir.write("TALO", "#!/bin/sh\ntouch talo-started\n");
    ::chmod((dir.path() + "/TALO").c_str(), 0755);
    dir.write("Will.TXT", kOldWill);  // the replace warning waits for a key
    JobOnTerminal job(dir);
    const termios& before = job.before;
    ASSERT_TRUE(job.until([&] {
      return job.out.find("to continue with document assembly") != std::string::npos;
    })) << job.out;
    EXPECT_FALSE(sameModes(job.modes(), before)) << "not in raw mode at the prompt";

    std::size_t mark = job.out.size();
    ASSERT_EQ(::kill(job.program, sig), 0);
    ASSERT_TRUE(job.until([&] { return job.state() == 'T'; }));
    job.drain();
    EXPECT_TRUE(sameModes(job.modes(), before)) << "stopped with the terminal still raw";
    std::string given = job.out.substr(mark);
    EXPECT_NE(given.find("\x1b[?25h"), std::string::npos) << "cursor not shown";
    EXPECT_NE(given.find("\x1b[?7h"), std::string::npos) << "wrapping not on";

    mark = job.out.size();
    ASSERT_EQ(::kill(job.program, SIGCONT), 0);
    ASSERT_TRUE(job.until([&] { return !sameModes(job.modes(), before); }));
    ASSERT_TRUE(job.until([&] {
      std::string taken = job.out.substr(mark);
      return taken.find("\x1b[?7l") != std::string::npos &&
             taken.find("\x1b[?25l") != std::string::npos &&
             taken.find("The file WILL.TXT will be replaced") != std::string::npos;
    })) << "wrapping, cursor or the screen not taken again: " << job.out.substr(mark);

    ASSERT_EQ(::write(job.terminal.master(), "R", 1), 1);
    int status = 0;
    ASSERT_TRUE(job.until([&] { return ::waitpid(job.leader, &status, WNOHANG) == job.leader; }));
    job.leader = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << dir.read(".stderr");
    EXPECT_TRUE(dir.exists("talo-started"));
    EXPECT_EQ(dir.read("Will.TXT"), kOldWill);
    EXPECT_TRUE(sameModes(job.modes(), before));
  }
}

}  // namespace
}  // namespace willasm
