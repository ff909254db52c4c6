// The real printer ports on files, named pipes, character devices and
// print commands.
#include "platform/printing/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/error.h"
#include "support/fixtures.h"
#include "support/shell.h"

namespace willasm::platform {
namespace {

namespace ps = printer_status;

using test::failureOf;

DevicePrinterPorts portsOn(const std::string& lpt1,
                           std::chrono::milliseconds timeout = DevicePrinterPorts::kDeviceTimeout) {
  return DevicePrinterPorts({lpt1, "/dev/lp1", "/dev/lp2"}, timeout);
}

// A named pipe in a scratch directory, and its reading end, opened without
// blocking and only read when a test says so.
struct NamedPipe {
  test::ScratchDir dir;
  std::string path = dir.path() + "/lp-fifo";
  int reader = -1;
  NamedPipe() { EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0); }
  ~NamedPipe() { closeReader(); }
  void openReader() {
    reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
  }
  void closeReader() {
    if (reader >= 0) ::close(reader);
    reader = -1;
  }
  ssize_t read() {
    char buf[64];
    return ::read(reader, buf, sizeof buf);
  }
};

TEST(PrinterStatus, RegisterBitsBecomeConditionBits) {
  struct Case {
    int reg;
    int16 status;
  } cases[] = {
      {0xD8, ps::kSelected},                                // ready
      {0xDF, ps::kSelected},                                // the low bits do not count
      {0x58, ps::kBusy | ps::kSelected},                    // not-busy line low
      {0xF8, ps::kPaperOut | ps::kSelected},
      {0xD0, ps::kSelected | ps::kError},                   // not-error line low
      {0x98, ps::kAcknowledge | ps::kSelected},
      {0x00, ps::kBusy | ps::kAcknowledge | ps::kError},    // nothing connected
  };
  for (const Case& c : cases)
    EXPECT_EQ(printerStatusFromRegister(c.reg), c.status) << std::hex << c.reg;
}

TEST(DevicePrinterPorts, TargetsComeFromTheEnvironmentElseTheLineDevices) {
  test::ScopedEnvironment lpt1("WILLASM_LPT1", "|lp -d office");
  test::ScopedEnvironment lpt2("WILLASM_LPT2", "");
  test::ScopedEnvironment lpt3("WILLASM_LPT3", nullptr);
  DevicePrinterPorts ports;
  EXPECT_EQ(ports.target(0), "|lp -d office");
  EXPECT_EQ(ports.target(1), "/dev/lp1");
  EXPECT_EQ(ports.target(2), "/dev/lp2");
}

TEST(DevicePrinterPorts, StatusOfEachKindOfTarget) {
  NamedPipe pipe;
  const test::ScratchDir& dir = pipe.dir;
  struct Case {
    std::string target;
    int16 status;
  } cases[] = {
      {"/dev/willasm-no-such-lp", ps::kNoSuchPort},  // a missing device
      {dir.path() + "/new.prn", 0},                  // a file to be created
      {"|lp -d office", 0},                          // a command
      {"/dev/null", 0},                              // a device without a status register
      {pipe.path, ps::kNoSuchPort},                  // nobody reads the pipe
  };
  for (const Case& c : cases) EXPECT_EQ(portsOn(c.target).status(0), c.status) << c.target;
  EXPECT_FALSE(dir.exists("new.prn")) << "asking the status creates nothing";

  pipe.openReader();
  EXPECT_EQ(portsOn(pipe.path).status(0), 0) << "a pipe with a reader is ready";
}

TEST(DevicePrinterPorts, FileIsCreatedOrEmptiedAndGetsExactlyTheBytes) {
  test::ScratchDir dir;
  std::string bytes = "  Page 1\r\n\f\r\n\xB1\xB1\x00x";
  bytes += std::string(10000, 'y');  // past the stream's buffer
  dir.write("old.prn", std::string(20000, 'o'));
  for (const std::string name : {"old.prn", "new.prn"}) {
    auto ports = portsOn(dir.path() + "/" + name);
    auto out = ports.open(0);
    out->append(bytes.substr(0, 7));
    out->append(bytes.substr(7));
    out->close();
    EXPECT_EQ(dir.read(name), bytes) << name;
  }
}

// In a folder another user can write to, that user's file put at the
// port's name between the look and the open is not the one written: the
// will never reaches it, however the names are swapped.
TEST(DevicePrinterPorts, AFileOfAnotherUsersPutInPlaceMeanwhileIsNotWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the other user's process runs as another uid";
  constexpr uid_t kOther = 4242;
  test::ScratchDir dir;
  ::chmod(dir.path().c_str(), 0777);
  const std::string name = dir.path() + "/print.prn", aside = dir.path() + "/aside";
  pid_t other = ::fork();
  if (other == 0) {
    if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(126);
    int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) ::_exit(125);
    ::close(fd);
    // Ended by the test.
    for (;;) {
      ::rename(aside.c_str(), name.c_str());
      ::rename(name.c_str(), aside.c_str());
    }
  }
  ASSERT_GT(other, 0);
  auto ports = portsOn(name);
  int refused = 0, written = 0;
  for (int i = 0; i < 3000; ++i) {
    try {
      auto out = ports.open(0);
      out->append("the will\n");
      out->close();
      ++written;
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kErrPermission) << e.what();
      ++refused;
    }
  }
  ::kill(other, SIGKILL);
  int status = 0;
  ::waitpid(other, &status, 0);
  int seen = 0;
  for (const std::string& at : {name, aside}) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || st.st_uid != kOther) continue;
    ++seen;
    EXPECT_EQ(st.st_size, 0) << "the other user's file was handed the will";
  }
  EXPECT_EQ(seen, 1);
  EXPECT_GT(refused, 0);
  EXPECT_GT(written, 0);
}

// A named pipe at a port outside /dev/ is reached as a file would be: one
// of another user's, or one behind another user's link on the way, never
// gets the will (error 70), and the status does not open it either.
TEST(DevicePrinterPorts, ANamedPipeOfAnotherUsersIsNotWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the pipes and links are given to another uid";
  constexpr uid_t kOther = 4242;
  struct Row {
    const char* name;
    uid_t pipeOwner, linkOwner;  // the link in place of the pipe's folder
    bool written;
  } rows[] = {
      {"another user's pipe", kOther, 0, false},
      {"own pipe behind another user's link", 0, kOther, false},
      {"own pipe behind root's link", 0, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NamedPipe pipe;
    ASSERT_EQ(::lchown(pipe.path.c_str(), row.pipeOwner, row.pipeOwner), 0);
    const std::string way = pipe.dir.path() + "/way";
    ASSERT_EQ(::symlink(pipe.dir.path().c_str(), way.c_str()), 0);
    ASSERT_EQ(::lchown(way.c_str(), row.linkOwner, row.linkOwner), 0);
    pipe.openReader();
    auto ports = portsOn(way + "/lp-fifo");
    if (row.written) {
      EXPECT_EQ(ports.status(0), 0);
      auto out = ports.open(0);
      out->append("the will");
      out->close();
      EXPECT_EQ(pipe.read(), 8);
      continue;
    }
    ports.status(0);
    try {
      auto out = ports.open(0);
      out->append("the will");
      out->close();
      ADD_FAILURE() << "written";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kErrPermission) << e.what();
      EXPECT_NE(std::string(e.what()).find("uid 4242"), std::string::npos) << e.what();
    }
    EXPECT_LE(pipe.read(), 0) << "the pipe was written";
  }
}

TEST(DevicePrinterPorts, FileInAMissingDirectoryIsNotFound) {
  test::ScratchDir dir;
  auto ports = portsOn(dir.path() + "/no-such-dir/out.prn");
  EXPECT_EQ(ports.status(0), 0);
  EXPECT_EQ(failureOf([&] { ports.open(0); }).number(), kErrFileNotFound);
}

TEST(DevicePrinterPorts, DeviceOutOfPaperFailsTheWriteAtTheLatestOnClose) {
  // /dev/full answers every write as a device without paper does.
  auto ports = portsOn("/dev/full");
  auto small = ports.open(0);
  small->append("a short line\r\n");
  RunError e = failureOf([&] { small->close(); });
  EXPECT_EQ(e.number(), kErrOutOfPaper) << e.what();
  small->close();  // the failed stream is over; closing again does nothing

  auto large = ports.open(0);
  EXPECT_EQ(failureOf([&] { large->append(std::string(100000, 'x')); }).number(), kErrOutOfPaper);
}

TEST(DevicePrinterPorts, DeviceThatGoesAwayIsUnavailableNotASignal) {
  NamedPipe pipe;
  pipe.openReader();
  auto ports = portsOn(pipe.path);
  auto out = ports.open(0);
  pipe.closeReader();
  out->append("text\r\n");
  EXPECT_EQ(failureOf([&] { out->close(); }).number(), kErrDeviceUnavailable);
}

// A program reading a named pipe ends at its first end of input: asking the
// status must not give it one before the stream.
TEST(DevicePrinterPorts, PipeReaderSeesOneStreamFromTheStatusReadOn) {
  NamedPipe pipe;
  pipe.openReader();
  auto ports = portsOn(pipe.path);
  ASSERT_EQ(ports.status(0), 0);
  ASSERT_EQ(ports.status(0), 0);  // asked again
  EXPECT_EQ(pipe.read(), -1) << "end of input before the stream";
  auto out = ports.open(0);
  out->append("page\r\n");
  out->close();
  EXPECT_EQ(pipe.read(), 6);
  EXPECT_EQ(pipe.read(), 0);
}

TEST(DevicePrinterPorts, DeviceThatTakesNothingTimesOut) {
  NamedPipe pipe;
  pipe.openReader();  // and never read
  auto ports = portsOn(pipe.path, std::chrono::milliseconds(30));
  auto out = ports.open(0);
  // More than the pipe holds.
  RunError e = failureOf([&] { out->append(std::string(1 << 20, 'x')); });
  EXPECT_EQ(e.number(), kErrDeviceTimeout) << e.what();
}

TEST(DevicePrinterPorts, CommandGetsTheStreamOnItsInput) {
  test::ScratchDir dir;
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  bytes += std::string(200000, 'z');  // more than a pipe holds at once
  auto ports = portsOn("|cat > '" + dir.path() + "/spooled'; echo done");
  auto out = ports.open(0);
  out->append(bytes);
  out->close();  // waits for the command
  EXPECT_EQ(dir.read("spooled"), bytes);
}

// A run left at the first sheet prompt prints nothing: no job must be sent
// (a spooler may refuse an empty one). While a stream is open a closed pipe
// is an error, not a signal; the close gives the signal its former handling
// back.
TEST(DevicePrinterPorts, CommandStartsWithTheFirstBytesAndGivesSignalsBack) {
  test::ScratchDir dir;
  auto ports = portsOn("|touch '" + dir.path() + "/started'; cat >/dev/null");
  auto sigpipe = [] {
    struct sigaction now {};
    ::sigaction(SIGPIPE, nullptr, &now);
    return now.sa_handler;
  };
  ASSERT_EQ(sigpipe(), SIG_DFL);
  auto out = ports.open(0);
  EXPECT_EQ(sigpipe(), SIG_IGN);
  out->close();
  EXPECT_FALSE(dir.exists("started"));
  EXPECT_EQ(sigpipe(), SIG_DFL);

  auto printed = ports.open(0);
  printed->append("x");
  printed->close();
  EXPECT_TRUE(dir.exists("started"));
  EXPECT_EQ(sigpipe(), SIG_DFL);
}

TEST(DevicePrinterPorts, CommandThatFailsIsUnavailable) {
  struct Case {
    std::string command;
    std::size_t size;   // bytes written
    std::string cause;  // part of the failure's cause
  } cases[] = {
      {"|exit 3", 10, "exit status 3"},
      {"|echo 'lp: no queue named office' >&2; exit 1", 10, "lp: no queue named office"},
      {"|willasm-no-such-spooler", 10, "cannot be started"},
      {"|kill -9 $$", 10, "signal 9"},
      // Stops reading but reports success: the stream did not all arrive.
      {"|exec 0</dev/null", 1 << 20, "stopped reading"},
  };
  for (const Case& c : cases) {
    auto ports = portsOn(c.command);
    RunError e = failureOf([&] {
      auto out = ports.open(0);
      out->append(std::string(c.size, 'x'));
      out->close();
    });
    EXPECT_EQ(e.number(), kErrDeviceUnavailable) << c.command;
    EXPECT_NE(e.cause().find(c.cause), std::string::npos) << c.command << ": " << e.cause();
  }
}

// A command that takes nothing, does not end or reads only a part is
// ended, with everything it started; a stream abandoned (an error, the
// answer R) ends it too, even when it ignores SIGTERM, and before its input
// ends: a spooler that took the end of its input for the end of the job
// would print the part it got.
TEST(DevicePrinterPorts, CommandThatHangsOrStopsShortIsEndedAndReported) {
  test::ScopedEnvironment grace("WILLASM_KILL_GRACE_MS", "100");
  const std::string kNeverReads = "echo $$ > pid; exec sleep 1000";
  struct Case {
    std::string command;
    std::size_t size;   // bytes written
    bool closed;        // closed, or abandoned after the bytes went out
    int number;         // 0: no failure
    std::string cause;
  } cases[] = {
      {kNeverReads, 10, true, kErrDeviceTimeout, "does not end"},
      {kNeverReads, 1 << 20, true, kErrDeviceTimeout, "took no byte"},
      {"trap '' TERM; echo $$ > pid; while :; do sleep 1; done", 10, false, 0, ""},
      {"trap '' TERM; echo $$ > pid; cat > part; mv part job", 10, false, 0, ""},
      {"echo $$ > pid; head -c 100 >/dev/null", 1000, true, kErrDeviceUnavailable,
       "ended before it took the whole stream"},
      {"echo $$ > pid; exec true", 10, true, kErrDeviceUnavailable,
       "ended before it took the whole stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    test::ScratchDir dir;
    auto ports =
        portsOn("|cd '" + dir.path() + "' && " + c.command, std::chrono::milliseconds(100));
    int waits = 0;
    ports.setWaitHook([&] {
      ++waits;
      return true;
    });
    if (c.closed) {
      RunError e = failureOf([&] {
        auto out = ports.open(0);
        out->append(std::string(c.size, 'x'));
        out->close();
      });
      EXPECT_EQ(e.number(), c.number);
      EXPECT_NE(e.cause().find(c.cause), std::string::npos) << e.cause();
      if (c.number == kErrDeviceTimeout) {
        EXPECT_GT(waits, 0) << "the interrupt key was not polled";
      }
    } else {
      auto out = ports.open(0);
      out->append(std::string(c.size, 'x'));
      out->flush();
      ASSERT_TRUE(test::eventually([&] { return dir.exists("pid") && !dir.read("pid").empty(); }));
      out.reset();
    }
    EXPECT_TRUE(test::processEnded(dir.read("pid")));
    EXPECT_FALSE(dir.exists("job")) << "a cut-off stream was taken as a whole job";
  }
}

// The wait hook is where the interrupt key is read: a hook that gives up
// (the answer R) ends the stream and the command, and the stream takes what
// comes after without a word. Given up while the stream is written, and
// while its command is awaited after the stream.
TEST(DevicePrinterPorts, AWaitHookThatGivesUpEndsTheCommand) {
  for (bool whileWriting : {true, false}) {
    SCOPED_TRACE(whileWriting ? "while writing" : "while awaited");
    test::ScratchDir dir;
    std::string command = whileWriting ? "echo $$ > pid; exec sleep 1000"
                                       : "echo $$ > pid; cat > /dev/null; exec sleep 1000";
    auto ports = portsOn("|cd '" + dir.path() + "' && " + command, std::chrono::seconds(60));
    int calls = 0;
    // Given up on the third call once the command is surely running.
    ports.setWaitHook([&] { return !(dir.exists("pid") && !dir.read("pid").empty()) || ++calls < 3; });
    auto out = ports.open(0);
    out->append(std::string(whileWriting ? 1 << 20 : 10, 'x'));
    out->close();
    EXPECT_EQ(calls, 3);
    out->append("more");
    out->close();
    EXPECT_TRUE(test::processEnded(dir.read("pid")));
    EXPECT_FALSE(dir.exists("job")) << "a cut-off stream was taken as a whole job";
  }
}

}  // namespace
}  // namespace willasm::platform
