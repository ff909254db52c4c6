// The platform's one I/O layer on what can go wrong under it: pipes that
// nobody reads or that close, named pipes without their other side, the
// full device, directories and devices where a file is expected, and the
// replacement of a file that must not be seen half written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "platform/files/errno_to_error_number.h"
#include "platform/error.h"
#include "platform/files/files.h"
#include "platform/files/signal_cleanup.h"
#include "platform/files/open_file.h"
#include "platform/terminal/terminal_session.h"
#include "platform/files/write_all.h"
#include "support/fixtures.h"

namespace willasm::platform {
namespace {

using namespace std::chrono_literals;

using test::failureOf;

// A pipe; a closed pipe is a failed write here, as in the program.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read = fds[0];
    write = fds[1];
    ::fcntl(write, F_SETFL, O_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN);
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

TEST(WriteAll, PipeThatIsReadGetsEveryByte) {
  Pipe p;
  std::string data(1 << 20, 'x');
  for (std::size_t i = 0; i < data.size(); i += 4099) data[i] = static_cast<char>(i);
  std::string got;
  std::thread reader([&] {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(p.read, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
  });
  WritePolicy policy;
  policy.noProgressLimit = 10s;
  EXPECT_EQ(writeAll(p.write, data, policy), 0);
  ::close(p.write);
  p.write = -1;
  reader.join();
  EXPECT_EQ(got, data);
}

TEST(WriteAll, PipeNobodyReadsTimesOutAndItsEndIsAFailedWrite) {
  Pipe p;
  WritePolicy policy;
  policy.noProgressLimit = 50ms;
  int waits = 0;
  policy.whileWaiting = [&] {
    ++waits;
    return 0;
  };
  // More than the pipe holds: it fills, then takes nothing.
  EXPECT_EQ(writeAll(p.write, std::string(1 << 20, 'x'), policy), ETIMEDOUT);
  EXPECT_GT(waits, 0);

  ::close(p.read);
  p.read = -1;
  EXPECT_EQ(writeAll(p.write, "more", policy), EPIPE);
}

TEST(WriteAll, WhileWaitingCanEndTheWrite) {
  Pipe p;
  WritePolicy policy;  // no time limit: only the hook ends it
  int waits = 0;
  policy.whileWaiting = [&] { return ++waits == 3 ? ECHILD : 0; };
  EXPECT_EQ(writeAll(p.write, std::string(1 << 20, 'x'), policy), ECHILD);
  EXPECT_EQ(waits, 3);
}

TEST(WriteAll, FullDeviceIsDiskFull) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full here";
  UniqueFd fd = openOrRaise("/dev/full", O_WRONLY, FileKind::Any, "full");
  EXPECT_EQ(writeAll(fd.get(), "a line\r\n"), ENOSPC);
  EXPECT_EQ(meaningOfErrno(ENOSPC).number, kErrDiskFull);
  EXPECT_EQ(meaningOfErrno(ENOSPC, IoTarget::Device).number, kErrOutOfPaper);
}

TEST(ErrnoTable, EachErrorHasItsNumberAndCause) {
  struct Row {
    int err;
    IoTarget target;
    int number;
    const char* cause;  // nullptr: the system's text
  } rows[] = {
      {EISDIR, IoTarget::File, kErrFileNotFound, "is a directory"},
      {ENOENT, IoTarget::File, kErrFileNotFound, "file not found"},
      {ENOENT, IoTarget::Device, kErrDeviceUnavailable, "no such printer port"},
      {ENOSPC, IoTarget::Device, kErrOutOfPaper, "out of paper"},
      {EACCES, IoTarget::File, kErrPermission, "permission denied or write-protected"},
      {EIO, IoTarget::File, kErrDiskNotReady, "disk not ready (input/output error)"},
      {EPIPE, IoTarget::Device, kErrDeviceUnavailable,
       "the reading side closed before it took the whole stream"},
      {ETIMEDOUT, IoTarget::Device, kErrDeviceTimeout, "the printer does not answer"},
      {EXDEV, IoTarget::File, kErrDiskNotReady, nullptr},
      {EXDEV, IoTarget::Device, kErrDeviceFault, nullptr},
  };
  for (const Row& r : rows) {
    ErrnoMeaning m = meaningOfErrno(r.err, r.target);
    EXPECT_EQ(m.number, r.number) << r.err;
    EXPECT_EQ(m.cause, r.cause ? r.cause : std::strerror(r.err)) << r.err;
  }
}

TEST(OpenFile, NothingButARegularFileIsOpenedWhereOneIsNeededAndNothingBlocks) {
  test::ScratchDir dir;
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::mkdir((dir.path() + "/folder").c_str(), 0755);
  dir.write("file", "bytes");
  struct Row {
    std::string path;
    int number;
    const char* cause;
  } rows[] = {
      {fifo, kErrFileNotFound, "not a regular file"},  // no writer: would block
      {"/dev/zero", kErrFileNotFound, "not a regular file"},
      {dir.path() + "/folder", kErrFileNotFound, "is a directory"},
      {dir.path() + "/missing", kErrFileNotFound, "file not found"},
  };
  for (const Row& r : rows) {
    RunError e = failureOf([&] { openOrRaise(r.path, O_RDONLY, FileKind::RegularOnly, "it"); });
    EXPECT_EQ(e.number(), r.number) << r.path;
    EXPECT_EQ(e.what(), std::string("it: ") + r.cause) << r.path;
  }
  // Writing a named pipe nobody reads fails at once.
  OpenOutcome w = tryOpen(fifo, O_WRONLY, FileKind::Any);
  EXPECT_EQ(w.err, ENXIO);

  // A regular file reads as usual, closed on exec (a read of one never
  // waits, so it is left as opened); opened for writing it is blocking again.
  UniqueFd fd = openOrRaise(dir.path() + "/file", O_RDONLY, FileKind::RegularOnly, "file");
  char bytes[8];
  EXPECT_EQ(::read(fd.get(), bytes, sizeof bytes), 5);
  EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
  UniqueFd out = openOrRaise(dir.path() + "/file", O_WRONLY, FileKind::RegularOnly, "file");
  EXPECT_EQ(::fcntl(out.get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(out.get(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(FileSystem, CaseFilesOver1MiBAreRefusedAndNamedPipesNeverBlock) {
  test::ScratchDir dir;
  FileSystem files(dir.path());
  dir.write("exact", std::string(FileSystem::kMaxWholeFile, 'a'));
  dir.write("over", std::string(FileSystem::kMaxWholeFile + 1, 'a'));
  EXPECT_EQ(files.readAll("exact").size(), FileSystem::kMaxWholeFile);
  EXPECT_EQ(failureOf([&] { files.readAll("over"); }).number(), kErrOutOfMemory);

  ASSERT_EQ(::mkfifo((dir.path() + "/Will.TXT").c_str(), 0600), 0);
  EXPECT_TRUE(files.exists("will.txt"));
  EXPECT_FALSE(files.exists("none"));
  EXPECT_EQ(failureOf([&] { files.readAll("Will.TXT"); }).cause(), "not a regular file");
  EXPECT_EQ(failureOf([&] { files.openWrite("Will.TXT"); }).number(), kErrDeviceUnavailable);
}

TEST(FileSystem, ReadsAWholeFileFoundInAnyLetterCaseOrTellsNothingIsThere) {
  test::ScratchDir dir;
  dir.write("WILL.ZEP", "the will");
  dir.write("empty", "");
  dir.write("large", std::string(200000, 'x'));
  ASSERT_EQ(::mkdir((dir.path() + "/folder").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("missing", (dir.path() + "/gone").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (dir.path() + "/will.zep").c_str()), 0);
  ASSERT_EQ(::symlink("WILL.ZEP", (dir.path() + "/Linked").c_str()), 0);
  FileSystem anyCase(dir.path()), exact(dir.path(), NameMatching::Exact);
  struct Row {
    const FileSystem& files;
    std::string name;
    std::optional<std::string> bytes;
  } rows[] = {
      {anyCase, "Will.Zep", "the will"},
      {exact, "Will.Zep", std::nullopt},
      {anyCase, "WILL.ZEP", "the will"},
      {anyCase, "linked", "the will"},
      {anyCase, "empty", ""},
      {anyCase, "large", std::string(200000, 'x')},
      {anyCase, "none", std::nullopt},
      // A link to nothing is the file named, not another spelling of it.
      {anyCase, "gone", std::nullopt},
      {anyCase, "will.zep", std::nullopt},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.files.readIfThere(r.name), r.bytes) << r.name;
    if (r.bytes) EXPECT_EQ(r.files.readAll(r.name), *r.bytes) << r.name;
    else EXPECT_EQ(failureOf([&] { r.files.readAll(r.name); }).cause(), "file not found") << r.name;
  }
  EXPECT_EQ(failureOf([&] { anyCase.readIfThere("folder"); }).cause(), "is a directory");
}

TEST(FileSystem, AFileIsReplacedOnlyByACloseThatSucceeded) {
  test::ScratchDir dir;
  FileSystem files(dir.path());
  dir.write("will.txt", "old");
  ::chmod((dir.path() + "/will.txt").c_str(), 0640);
  std::vector<std::string> before = dir.names();

  // Abandoned: the old file as it was, no temporary file.
  {
    auto out = files.openWrite("Will.TXT");
    out->append(std::string(200000, 'n'));
    out->flush();
    EXPECT_EQ(dir.read("will.txt"), "old");
    EXPECT_EQ(dir.names().size(), before.size() + 1) << "written under another name";
  }
  EXPECT_EQ(dir.names(), before);
  EXPECT_EQ(dir.read("will.txt"), "old");

  // Closed: the new file in the old one's place, name and permissions.
  auto out = files.openWrite("Will.TXT");
  out->append("new");
  out->close();
  EXPECT_EQ(dir.names(), before);
  EXPECT_EQ(dir.read("will.txt"), "new");
  struct stat st {};
  ::stat((dir.path() + "/will.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // Through a link, the file linked to is replaced and the link stays.
  dir.write("real.txt", "old");
  ::unlink((dir.path() + "/will.txt").c_str());
  ASSERT_EQ(::symlink("real.txt", (dir.path() + "/will.txt").c_str()), 0);
  auto linked = files.openWrite("Will.TXT");
  linked->append("via link");
  linked->close();
  EXPECT_EQ(::lstat((dir.path() + "/will.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir.read("real.txt"), "via link");

  // A write-protected file stays, though the folder may be written. Root
  // writes through any protection: the check runs as an ordinary user then.
  ::chmod(dir.path().c_str(), 0777);
  ::chmod((dir.path() + "/real.txt").c_str(), 0444);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    try {
      files.openWrite("Will.TXT");
    } catch (const RunError& e) {
      ::_exit(e.number() == kErrPermission ? 0 : 3);
    }
    ::_exit(4);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(dir.read("real.txt"), "via link");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"real.txt", "will.txt"}));
}

TEST(FileSystem, TemporaryNamesCannotBeGuessed) {
  test::ScratchDir dir;
  FileSystem files(dir.path());
  // Two replacements under way at once: each its own temporary name, and
  // neither holds the process number (which anyone can see) or a counter.
  auto first = files.openWrite("Will.TXT");
  auto second = files.openWrite("Will.TXT");
  std::vector<std::string> names = dir.names();
  ASSERT_EQ(names.size(), 2u);
  std::string pid = std::to_string(::getpid());
  for (const std::string& n : names) {
    EXPECT_EQ(n.rfind(".Will.TXT.", 0), 0u) << n;
    EXPECT_EQ(n.find(pid), std::string::npos) << n;
    EXPECT_EQ(n.size(), std::string(".Will.TXT.").size() + 16 + 4) << n;
  }
  EXPECT_NE(names[0], names[1]);
}

TEST(FileSystem, FullDeviceInPlaceOfTheFileIsDiskFullAndStaysThere) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full here";
  test::ScratchDir dir;
  FileSystem files(dir.path());
  ASSERT_EQ(::symlink("/dev/full", (dir.path() + "/Will.TXT").c_str()), 0);
  auto out = files.openWrite("Will.TXT");
  out->append("text");
  RunError e = failureOf([&] { out->close(); });
  EXPECT_EQ(e.what(), std::string("Will.TXT: disk full"));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"Will.TXT"});
}

// A signal that ends the program while a file is being replaced leaves the
// old one and no temporary file: the terminal guard cleans up.
TEST(FileSystem, FatalSignalLeavesNoTemporaryFile) {
  // willasm's handlers come with its terminal session; zeptool has none and
  // installs the clean-up alone.
  struct Row {
    const char* name;
    bool terminal;
    int sig;
  };
  for (const Row& row : {Row{"terminal session", true, SIGTERM},
                         Row{"terminal session", true, SIGHUP},
                         Row{"clean-up alone", false, SIGINT},
                         Row{"clean-up alone", false, SIGTERM}}) {
    SCOPED_TRACE(std::string(row.name) + ", signal " + std::to_string(row.sig));
    test::ScratchDir dir;
    dir.write("Will.TXT", "old");
    pid_t pid = ::fork();
    if (pid == 0) {
      // As started from a shell that ignores none (a background job's
      // SIGINT, nohup's SIGHUP would stay ignored).
      ::signal(row.sig, SIG_DFL);
      int null = ::open("/dev/null", O_RDWR);
      std::optional<TerminalSession> session;
      if (row.terminal)
        session.emplace(null, null);
      else
        cleanUpOnEndingSignals();
      FileSystem files(dir.path());
      auto out = files.openWrite("Will.TXT");
      out->append("half a will");
      out->flush();
      ::kill(::getpid(), row.sig);
      ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), row.sig);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"Will.TXT"});
    EXPECT_EQ(dir.read("Will.TXT"), "old");
  }
}

// Two ending signals right after one another, at any moment of the
// writing: the handlers stay in place and hold every ending signal back
// while they run, so the clean-up is done, once, whatever the second one
// finds. 50 runs of each pair.
TEST(FileSystem, TwoEndingSignalsLeaveNoTemporaryFile) {
  struct Row {
    bool terminal;
    int first, second;
  };
  for (const Row& row : {Row{true, SIGTERM, SIGTERM}, Row{true, SIGTERM, SIGHUP},
                         Row{false, SIGTERM, SIGTERM}, Row{false, SIGHUP, SIGTERM}}) {
    for (int round = 0; round < 50; ++round) {
      SCOPED_TRACE(std::string(row.terminal ? "terminal session" : "clean-up alone") +
                   ", signals " + std::to_string(row.first) + " " + std::to_string(row.second) +
                   ", round " + std::to_string(round));
      test::ScratchDir dir;
      dir.write("Will.TXT", "old");
      int ready[2];
      ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
      pid_t pid = ::fork();
      if (pid == 0) {
        ::signal(row.first, SIG_DFL);
        ::signal(row.second, SIG_DFL);
        int null = ::open("/dev/null", O_RDWR);
        std::optional<TerminalSession> session;
        if (row.terminal)
          session.emplace(null, null);
        else
          cleanUpOnEndingSignals();
        FileSystem files(dir.path());
        auto out = files.openWrite("Will.TXT");
        if (::write(ready[1], "r", 1) != 1) ::_exit(125);
        const std::string chunk(4096, 'w');
        for (;;) {
          out->append(chunk);
          out->flush();
        }
      }
      ::close(ready[1]);
      char byte;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1);
      ::close(ready[0]);
      ::kill(pid, row.first);
      ::kill(pid, row.second);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_TRUE(WTERMSIG(status) == row.first || WTERMSIG(status) == row.second);
      ASSERT_EQ(dir.names(), std::vector<std::string>{"Will.TXT"});
      EXPECT_EQ(dir.read("Will.TXT"), "old");
    }
  }
}

TEST(PlainScreen, FailedWriteOfTheScreenDocumentIsAnError) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full here";
  UniqueFd fd = openOrRaise("/dev/full", O_WRONLY, FileKind::Any, "full");
  TerminalScreen screen(fd.get(), nullptr, GlyphTable::utf8());
  screen.plainLine("a line of the document");
  RunError e = failureOf([&] { screen.flush(); });
  EXPECT_EQ(e.number(), kErrDiskFull);
  EXPECT_EQ(e.what(), std::string("standard output: disk full"));
  screen.flush();  // what failed is not sent again
}

}  // namespace
}  // namespace willasm::platform
