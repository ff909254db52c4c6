// The real programs in a folder that another user can write to as well: a
// symbolic link planted at the output name is followed only when it belongs
// to the user running the program or to root, and is refused otherwise
// before anything is written. The other users are uids with no account
// (links are given to them with lchown), so these tests need root; the
// runs as another user drop to such a uid.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
          const std::string& keys = "") {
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

// A folder whose path is nearly as long as a path may be: Will.TXT fits,
// a temporary name beside it as a whole path would not.
TEST(DeepFolder, WillTxtIsReplacedWhereItsPathJustFits) {
  test::ScratchDir top;
  std::string deep = top.path();
  while (deep.size() < 4080) {
    std::string part(std::min<std::size_t>(200, 4080 - deep.size() - 1), 'd');
    if (part.empty()) break;
    deep += "/" + part;
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0) << deep.size();
  }
  ASSERT_GE(deep.size(), 4074u);
  ASSERT_LE(deep.size(), 4086u);
  test::ScratchDir golden;  // the case, copied in by relative names below
  golden.copyFrom(test::goldenDir("textfile-affform2"));
  golden.write("TALO", "#!/bin/sh\ntouch talo-started\n");
  golden.write("Will.TXT", "the old will\r\n");
  // Into the deep folder through relative steps, each path short.
  std::string copy = "cd " + golden.path() + " && tar cf - . | (cd " + top.path();
  for (std::size_t at = top.path().size() + 1; at < deep.size();) {
    std::size_t end = deep.find('/', at);
    if (end == std::string::npos) end = deep.size();
    copy += " && cd " + deep.substr(at, end - at);
    at = end + 1;
  }
  copy += " && tar xf - && chmod 755 TALO && printf C > .keys && " + test::kProgram +
          " < .keys > /dev/null 2> .stderr; echo $? > .status)";
  ASSERT_EQ(std::system(copy.c_str()), 0);
  auto read = [&](const std::string& name) {
    std::string cmd = "cd " + top.path();
    for (std::size_t at = top.path().size() + 1; at < deep.size();) {
      std::size_t end = deep.find('/', at);
      if (end == std::string::npos) end = deep.size();
      cmd += " && cd " + deep.substr(at, end - at);
      at = end + 1;
    }
    cmd += " && cat " + name + " > " + golden.path() + "/.out";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return golden.read(".out");
  };
  EXPECT_EQ(read(".status"), "0\n") << read(".stderr");
  // The golden run's clock is a fixed one; this run's is the real one.
  std::regex stamp("Date: \\d\\d-\\d\\d-\\d{4}  Time: \\d\\d:\\d\\d:\\d\\d");
  EXPECT_EQ(std::regex_replace(read("Will.TXT"), stamp, "Date"),
            std::regex_replace(test::goldenExpected("textfile-affform2", "Will.TXT"), stamp, "Date"));
}

}  // namespace
}  // namespace willasm
