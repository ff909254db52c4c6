// The real programs in a folder that another user can write to as well: a
// symbolic link planted at the output name is followed only when it belongs
// to the user running the program or to root, and is refused otherwise
// before anything is written. The other users are uids with no account
// (links are given to them with lchown), so these tests need root; the
// runs as another user drop to such a uid.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/fixtures.h"

namespace willasm {
namespace {

constexpr uid_t kPlanter = 4242;  // the user who plants the link
constexpr uid_t kRunner = 4243;   // a user other than root who runs the program
const std::string kZeptool = std::string(WILLASM_BINARY_DIR) + "/tools/zeptool/zeptool";
const char* const kPrecious = "the victim's own file\n";

struct Ran {
  int status = -1;
  std::string stderrText;
};

// Runs argv in dir as uid (0: as this process), keys on standard input.
Ran runIn(const test::ScratchDir& dir, uid_t uid, const std::vector<std::string>& argv,
          const std::vector<std::pair<std::string, std::string>>& env = {},
          const std::string& keys = "", int umaskValue = -1) {
  dir.write(".keys", keys);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(125);
    int in = ::open(".keys", O_RDONLY), err = ::open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0666),
        out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || err < 0 || out < 0) ::_exit(125);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    if (umaskValue >= 0) ::umask(static_cast<mode_t>(umaskValue));
    if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
      ::_exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Ran r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  r.stderrText = dir.read(".stderr");
  ::unlink((dir.path() + "/.keys").c_str());
  ::unlink((dir.path() + "/.stderr").c_str());
  return r;
}

// A case in a folder everyone may write to (sticky, as /tmp), and a file
// of the running user's elsewhere that a planted link points at.
struct SharedFolder {
  test::ScratchDir shared, home;
  SharedFolder() {
    shared.copyFrom(test::goldenDir("textfile-affform2"));
    shared.write("TALO", "#!/bin/sh\ntouch talo-started\n");
    ::chmod((shared.path() + "/TALO").c_str(), 0755);
    ::chmod(shared.path().c_str(), 01777);
    ::chmod(home.path().c_str(), 0777);
    home.write("precious", kPrecious);
    ::chmod((home.path() + "/precious").c_str(), 0666);
  }
  void plant(const std::string& name, uid_t owner) const {
    std::string at = shared.path() + "/" + name;
    ASSERT_EQ(::symlink((home.path() + "/precious").c_str(), at.c_str()), 0);
    ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
  }
  void setTarget(int target) const { setOutputTarget(shared, target); }
  std::string precious() const { return home.read("precious"); }
};

struct Row {
  const char* name;
  const char* link;  // planted at this name
  uid_t owner;       // of the link; kRunner stands for the user who runs
  uid_t runner;      // 0: root runs the program
  bool pdf;          // the printer target, LPT1 a PDF at the link
  bool followed;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

const Row kRows[] = {
    {"OthersLinkAtWillTxtIsRefused", "Will.TXT", kPlanter, 0, false, false},
    {"OthersLinkInAnotherLetterCaseIsRefused", "will.txt", kPlanter, 0, false, false},
    {"OthersLinkAtThePdfIsRefused", "will.pdf", kPlanter, 0, true, false},
    {"OthersLinkIsRefusedForAnotherUserToo", "Will.TXT", kPlanter, kRunner, false, false},
    {"OwnLinkIsFollowed", "Will.TXT", kRunner, kRunner, false, true},
    {"RootsLinkIsFollowed", "Will.TXT", 0, kRunner, false, true},
    {"OwnPdfLinkIsFollowed", "will.pdf", 0, 0, true, true},
};

class SharedFolderRuns : public ::testing::TestWithParam<Row> {};

TEST_P(SharedFolderRuns, PlantedLinkFollowedOnlyWhenItsOwnerMayBeTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: links of other users are made with lchown";
  const Row& row = GetParam();
  SharedFolder f;
  f.plant(row.link, row.owner);
  std::vector<std::pair<std::string, std::string>> env;
  if (row.pdf) {
    f.setTarget(1);
    env.emplace_back("WILLASM_LPT1", std::string("pdf:") + row.link);
  }
  std::set<std::string> before;
  for (const std::string& n : f.shared.names()) before.insert(n);

  Ran r = runIn(f.shared, row.runner, {test::kProgram}, env, "CC");
  std::set<std::string> after;
  for (const std::string& n : f.shared.names()) after.insert(n);
  after.erase("talo-started");
  EXPECT_EQ(after, before) << "nothing left beside the link";
  struct stat st {};
  ASSERT_EQ(::lstat((f.shared.path() + "/" + row.link).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
  if (row.followed) {
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_NE(f.precious(), kPrecious) << "the file linked to is the one replaced";
  } else {
    EXPECT_EQ(r.status, 70);
    EXPECT_EQ(f.precious(), kPrecious);
    EXPECT_NE(r.stderrText.find(std::string(row.link) +
                                ": a symbolic link that belongs to uid 4242, not followed"),
              std::string::npos)
        << r.stderrText;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SharedFolderRuns, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SharedFolder, ZeptoolRefusesAnOutputLinkOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: links of other users are made with lchown";
  SharedFolder f;
  f.shared.write("T.zsrc", "Text.\n##!\n");
  f.plant("T.ZEP", kPlanter);
  Ran r = runIn(f.shared, 0, {kZeptool, "pack", "T.zsrc", "-o", "T.ZEP"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.stderrText.find("T.ZEP: a symbolic link that belongs to uid 4242, not followed"),
            std::string::npos)
      << r.stderrText;
  EXPECT_EQ(f.precious(), kPrecious);
  f.plant("U.ZEP", 0);
  r = runIn(f.shared, 0, {kZeptool, "pack", "T.zsrc", "-o", "U.ZEP"});
  EXPECT_EQ(r.status, 0) << r.stderrText;
  EXPECT_NE(f.precious(), kPrecious);
}

// What a folder holds, name by name: to tell that nothing in it changed.
std::vector<std::pair<std::string, std::string>> contentsOf(const test::ScratchDir& dir) {
  std::vector<std::pair<std::string, std::string>> all;
  for (const std::string& n : dir.names()) all.emplace_back(n, dir.read(n));
  return all;
}

// A link planted on the way to an output: at a folder of its path, or at a
// folder that the user's own link at the output name goes through. Every
// program that writes is refused with the link and its owner named, and
// nothing in the folder linked to is written or removed.
struct WayRow {
  const char* name;
  std::vector<std::string> argv;  // "$Z" stands for zeptool, "$W" for willasm
  const char* plantedAt;          // the other user's link to the victim's folder
  const char* ownLink;            // a link of the running user's: "NAME -> TARGET", or ""
  const char* lpt1;               // WILLASM_LPT1, or ""
  int target;                     // the case's output target
  int status;
};

void PrintTo(const WayRow& r, std::ostream* os) { *os << r.name; }

const WayRow kWayRows[] = {
    {"ApprovalThroughAPlantedFolder", {"$Z", "test", ".", ".", "--approve"}, "approved", "", "",
     2, 2},
    {"PdfThroughAPlantedFolder", {"$W"}, "out", "", "pdf:out/will.pdf", 1, 70},
    {"PackThroughAPlantedFolder", {"$Z", "pack", "T.zsrc", "-o", "out/W.ZEP"}, "out", "", "", 2, 2},
    {"CoverageJsonThroughAPlantedFolder", {"$Z", "test", ".", ".", "--coverage-json", "out/c.json"},
     "out", "", "", 2, 2},
    {"RenderThroughAPlantedFolder", {"$Z", "render", "--case", ".", "-o", "out/r.txt"}, "out", "",
     "", 2, 2},
    {"RenderPdfThroughAPlantedFolder",
     {"$Z", "render", "--case", ".", "--target", "pdf", "-o", "out/r.pdf"}, "out", "", "", 2, 2},
    {"OwnLinkThroughAPlantedFolder", {"$W"}, "arch", "Will.TXT -> arch/Will.TXT", "", 2, 70},
};

class LinkOnTheWay : public ::testing::TestWithParam<WayRow> {};

TEST_P(LinkOnTheWay, IsRefusedBeforeAnythingIsWrittenOrRemoved) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: links of other users are made with lchown";
  const WayRow& row = GetParam();
  SharedFolder f;
  f.shared.write("T.zsrc", "Text.\n##!\n");
  f.setTarget(row.target);
  f.home.write("Will.TXT", kPrecious);
  f.home.write("error.txt", kPrecious);
  f.home.write("Will.TXT.sources", kPrecious);
  for (const char* n : {"Will.TXT", "error.txt", "Will.TXT.sources"})
    ::chmod((f.home.path() + "/" + n).c_str(), 0666);
  std::string planted = f.shared.path() + "/" + row.plantedAt;
  ASSERT_EQ(::symlink(f.home.path().c_str(), planted.c_str()), 0);
  ASSERT_EQ(::lchown(planted.c_str(), kPlanter, kPlanter), 0);
  std::string own = row.ownLink;
  if (!own.empty()) {
    std::size_t arrow = own.find(" -> ");
    ASSERT_EQ(::symlink(own.substr(arrow + 4).c_str(),
                        (f.shared.path() + "/" + own.substr(0, arrow)).c_str()),
              0);
  }
  std::vector<std::string> argv;
  for (const std::string& a : row.argv)
    argv.push_back(a == "$Z" ? kZeptool : a == "$W" ? test::kProgram : a);
  std::vector<std::pair<std::string, std::string>> env;
  if (*row.lpt1) env.emplace_back("WILLASM_LPT1", row.lpt1);
  // The victim runs the program: the folder linked to is theirs.
  for (const std::string& n : f.home.names())
    ASSERT_EQ(::chown((f.home.path() + "/" + n).c_str(), kRunner, kRunner), 0);
  ASSERT_EQ(::chown(f.home.path().c_str(), kRunner, kRunner), 0);
  auto before = contentsOf(f.home);

  Ran r = runIn(f.shared, kRunner, argv, env, "CC");
  EXPECT_EQ(r.status, row.status) << r.stderrText;
  EXPECT_NE(r.stderrText.find(std::string(row.plantedAt) +
                              ": a symbolic link that belongs to uid 4242, not followed"),
            std::string::npos)
      << r.stderrText;
  EXPECT_EQ(contentsOf(f.home), before) << "nothing written or removed in the folder linked to";
}

INSTANTIATE_TEST_SUITE_P(Rows, LinkOnTheWay, ::testing::ValuesIn(kWayRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The same ways through folder links of the user's own or root's are taken.
TEST(LinkOnTheWay, OwnAndRootsFolderLinksAreFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: runs as another user";
  SharedFolder f;
  f.shared.write("T.zsrc", "Text.\n##!\n");
  ::chown(f.home.path().c_str(), kRunner, kRunner);
  for (uid_t owner : {kRunner, uid_t{0}}) {
    std::string out = f.shared.path() + "/out" + std::to_string(owner);
    ASSERT_EQ(::symlink(f.home.path().c_str(), out.c_str()), 0);
    ASSERT_EQ(::lchown(out.c_str(), owner, owner), 0);
    std::string packed = "out" + std::to_string(owner) + "/W.ZEP";
    Ran r = runIn(f.shared, kRunner, {kZeptool, "pack", "T.zsrc", "-o", packed});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_TRUE(f.home.exists("W.ZEP")) << owner;
    ::unlink((f.home.path() + "/W.ZEP").c_str());
  }
}

// What stands at the output name and belongs to someone else: a regular
// file is replaced by one of the user's, made under the user's umask (its
// own mode, and never set-id bits, kept only for the user's own file); a
// named pipe or device is not written at all. In a folder that gives its
// group to what is made in it, the group's permissions of the user's own
// file stay with its group: never given to the folder's.
TEST(SharedFolder, TheNewWillTxtTakesTheOldModeOnlyFromTheUsersOwnFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: files of other users are made with chown";
  constexpr gid_t kFolderGroup = 4244, kNotTheUsers = 4245;
  struct {
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool groupFolder;  // set-group-ID, of kFolderGroup
    mode_t expected;
    gid_t expectedGroup;
  } rows[] = {
      {kPlanter, kPlanter, 06777, false, 0600, kRunner},  // someone else's: the umask 077
      {kRunner, kRunner, 06755, false, 0755, kRunner},    // the user's own: no set-id bits
      {kRunner, kRunner, 0640, false, 0640, kRunner},
      {kRunner, kRunner, 0640, true, 0640, kRunner},
      // A group the user is not in cannot be kept: nor its permissions.
      {kRunner, kNotTheUsers, 0640, true, 0600, kFolderGroup},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.group) + (row.groupFolder ? " in a group folder" : ""));
    SharedFolder f;
    if (row.groupFolder) ASSERT_EQ(::chown(f.shared.path().c_str(), 0, kFolderGroup), 0);
    // A group's folder, not sticky.
    ::chmod(f.shared.path().c_str(), row.groupFolder ? 02777 : 0777);
    std::string will = f.shared.path() + "/Will.TXT";
    f.shared.write("Will.TXT", kPrecious);
    ASSERT_EQ(::chown(will.c_str(), row.owner, row.group), 0);
    ASSERT_EQ(::chmod(will.c_str(), row.mode), 0);
    Ran r = runIn(f.shared, kRunner, {test::kProgram}, {}, "C", 077);
    EXPECT_EQ(r.status, 0) << r.stderrText;
    struct stat st {};
    ASSERT_EQ(::stat(will.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, row.expected) << std::oct << row.mode;
    EXPECT_EQ(st.st_uid, kRunner);
    EXPECT_EQ(st.st_gid, row.expectedGroup);
    EXPECT_NE(f.shared.read("Will.TXT"), kPrecious);
  }
}

TEST(SharedFolder, AnotherUsersNamedPipeAtWillTxtIsNotWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: files of other users are made with chown";
  SharedFolder f;
  std::string pipe = f.shared.path() + "/Will.TXT";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  ASSERT_EQ(::chown(pipe.c_str(), kPlanter, kPlanter), 0);
  ASSERT_EQ(::chmod(pipe.c_str(), 0666), 0);
  // The other user's reader, waiting for whatever comes.
  int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Ran r = runIn(f.shared, kRunner, {test::kProgram}, {}, "CC");
  EXPECT_EQ(r.status, 70);
  EXPECT_NE(r.stderrText.find("Will.TXT: belongs to uid 4242 and is not a regular file"),
            std::string::npos)
      << r.stderrText;
  char buf[64];
  EXPECT_LE(::read(reader, buf, sizeof buf), 0) << "nothing reached the other user's reader";
  ::close(reader);
  struct stat st {};
  ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A port attached to a file writes it in place: someone else's file there
// is not written, the user's own is.
TEST(SharedFolder, APortFileOfAnotherUserIsNotWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: files of other users are made with chown";
  for (uid_t owner : {kPlanter, kRunner}) {
    SharedFolder f;
    f.setTarget(1);
    std::string port = f.shared.path() + "/print.prn";
    f.shared.write("print.prn", kPrecious);
    ASSERT_EQ(::chown(port.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(port.c_str(), 0666), 0);
    Ran r = runIn(f.shared, kRunner, {test::kProgram}, {{"WILLASM_LPT1", "print.prn"}}, "CC");
    if (owner == kPlanter) {
      EXPECT_EQ(r.status, 70);
      EXPECT_NE(r.stderrText.find("print.prn: belongs to uid 4242, not written in place"),
                std::string::npos)
          << r.stderrText;
      EXPECT_EQ(f.shared.read("print.prn"), kPrecious);
    } else {
      EXPECT_EQ(r.status, 0) << r.stderrText;
      EXPECT_NE(f.shared.read("print.prn"), kPrecious);
    }
  }
}

// A file in a folder held open, by a name relative to it.
void writeAt(int folder, const std::string& name, const std::string& bytes) {
  int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

std::string readAt(int folder, const std::string& name) {
  int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(missing)";
  std::string bytes;
  char buf[4096];
  for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, got);
  ::close(fd);
  return bytes;
}

// A folder whose path is nearly as long as a path may be, or longer than
// a whole path may be: Will.TXT is replaced there, also through the user's
// own link to a folder beside it, since every name is taken from the
// folder before it.
TEST(DeepFolder, WillTxtIsReplacedHoweverLongTheFolderPath) {
  struct Row {
    std::size_t depth;
    bool linked;  // Will.TXT -> arch/Will.TXT
  };
  for (const Row& row : {Row{4080, false}, Row{5000, true}}) {
    SCOPED_TRACE(std::to_string(row.depth) + (row.linked ? ", linked" : ""));
    test::ScratchDir top;
    // Made and entered by relative names: the whole path is too long for
    // the calls that take one.
    int deep = ::open(top.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t length = top.path().size();
    while (length < row.depth - 1) {
      std::string part(std::min<std::size_t>(200, row.depth - length - 1), 'd');
      ASSERT_EQ(::mkdirat(deep, part.c_str(), 0755), 0);
      int next = ::openat(deep, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      ::close(deep);
      deep = next;
      length += 1 + part.size();
    }
    ASSERT_GE(length, row.depth - 1);
    for (const std::string& n : {"WillData.ZEP", "DOCPAR.ZEP", "INSTR.ZEP", "WILL.ZEP", "AFF0.ZEP",
                                 "AFF1.ZEP", "AFF2.ZEP"})
      writeAt(deep, n, readAt(AT_FDCWD, test::goldenDir("textfile-affform2") + "/" + n));
    writeAt(deep, "TALO", "#!/bin/sh\ntouch talo-started\n");
    writeAt(deep, ".keys", "C");
    std::string will = "Will.TXT";
    if (row.linked) {
      ASSERT_EQ(::mkdirat(deep, "arch", 0755), 0);
      ASSERT_EQ(::symlinkat("arch/Will.TXT", deep, "Will.TXT"), 0);
      will = "arch/Will.TXT";
    }
    writeAt(deep, will, "the old will\r\n");
    pid_t pid = ::fork();
    if (pid == 0) {
      int in = ::openat(deep, ".keys", O_RDONLY), null = ::open("/dev/null", O_WRONLY),
          err = ::openat(deep, ".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (::fchdir(deep) != 0 || in < 0 || null < 0 || err < 0) ::_exit(125);
      ::dup2(in, 0);
      ::dup2(null, 1);
      ::dup2(err, 2);
      ::execl(test::kProgram.c_str(), test::kProgram.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAt(deep, ".stderr");
    // The golden run's clock is a fixed one; this run's is the real one.
    std::regex stamp("Date: \\d\\d-\\d\\d-\\d{4}  Time: \\d\\d:\\d\\d:\\d\\d");
    EXPECT_EQ(std::regex_replace(readAt(deep, will), stamp, "Date"),
              std::regex_replace(test::goldenExpected("textfile-affform2", "Will.TXT"), stamp,
                                 "Date"));
    if (row.linked) {
      struct stat st {};
      ASSERT_EQ(::fstatat(deep, "Will.TXT", &st, AT_SYMLINK_NOFOLLOW), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
      int arch = ::openat(deep, "arch", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      DIR* d = ::fdopendir(arch);
      std::set<std::string> names;
      while (dirent* e = ::readdir(d)) names.insert(e->d_name);
      ::closedir(d);
      EXPECT_EQ(names, (std::set<std::string>{".", "..", "Will.TXT"})) << "no temporary file left";
    }
    ::close(deep);
  }
}

}  // namespace
}  // namespace willasm
