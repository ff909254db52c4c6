// zeptool test: cases against their approved outputs, the diff with the
// template lines behind it, --approve, and clause coverage.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/golden_inputs.h"
#include "support/sanitizer.h"
#include "support/shell.h"
#include "support/tmux.h"
#include "zeptool/case_run.h"
#include "zeptool/cli.h"
#include "zeptool/output_diff.h"
#include "zeptool/render.h"
#include "zeptool/tool_files.h"

namespace willasm::zeptool {
namespace {

namespace fs = std::filesystem;

struct Bench {
  test::ScratchDir dir;
  std::ostringstream out, err;
  int run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    args.insert(args.begin(), "test");
    return zeptoolMain(args, out, err);
  }
  std::string path(const std::string& name) const { return dir.path() + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    test::writeFile(path(name), bytes);
  }
  std::string read(const std::string& name) const { return dir.read(name); }
};

// A will with a plain block under a condition holding an in-line
// condition (lines 2-3), a block repeated over list 0 with one (5-6) and
// a plain block (8-9); the instructions are one plain block.
const char* kWill =
    "; fixture\n"
    "Married%%IF07=Y to @#08%%END-IF.\n"          // 2
    "## IF10=Y\n"                                  // 3: block 1
    "\\|\n"
    "Gift to @#14%%IF15=Y, if alive%%END-IF.\n"   // 5
    "##%\n"                                        // 6: block 2, list 0
    "\\|\n"
    "The end.\n"                                   // 8
    "##\n"                                         // 9: block 3
    "\\|\n"
    "##!\n"
    "\\|\n";
const char* kInstr = "Instructions.\n##\n\\|\n##!\n\\|\n";

// Three cases: c1 and c2 output block 1 and have entries in list 0, c3
// neither.
void writeCases(const Bench& b) {
  b.write("templates/WILL.zsrc", kWill);
  b.write("templates/INSTR.zsrc", kInstr);
  struct Case {
    const char* name;
    const char *married, *a10;
    std::vector<std::vector<std::string>> gifts;
  } cases[] = {
      {"c1", "Y", "Y", {{"Tom", "Y"}, {"Sue", "N"}}},
      {"c2", "N", "Y", {{"Al", "Y"}}},
      {"c3", "N", "N", {}},
  };
  for (const Case& c : cases) {
    b.write(std::string("cases/") + c.name + "/WillData.ZEP",
            test::CaseFileBuilder()
                .answer(7, c.married)
                .answer(8, "Ann")
                .answer(10, c.a10)
                .entries(0, c.gifts)
                .build());
    b.write(std::string("cases/") + c.name + "/DOCPAR.ZEP", test::docParams(60, 10, 75, 0, 0));
  }
}

std::vector<std::string> changedCases(const std::string& out) {
  std::vector<std::string> changed;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::size_t at = line.rfind(": changed");
    if (at != std::string::npos && at + 9 == line.size())
      changed.push_back(fs::path(line.substr(0, at)).filename().string());
  }
  return changed;
}

// Files of this process may grow to at most `bytes` while it lives; a
// write past that fails (EFBIG) instead of raising SIGXFSZ.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ZeptoolTest, ApprovedOutputsOfTheGoldenCasesAreTheirGoldenOutputs) {
  struct Golden {
    const char* name;
    const char* expected;  // the golden file
    const char* approved;  // the approved file
  } cases[] = {
      {"printer-draft", "printer.bin", "printer.prn"},
      {"printer-single-sheet", "printer.bin", "printer.prn"},
      {"screen-will-pages", "screen.txt", "screen.txt"},
      {"textfile-affform2", "Will.TXT", "Will.TXT"},
      {"example-textfile", "Will.TXT", "Will.TXT"},
      {"example-printer", "printer.bin", "printer.prn"},
      {"example-screen", "screen.txt", "screen.txt"},
  };
  for (const Golden& g : cases) {
    SCOPED_TRACE(g.name);
    Bench b;
    // The case folder holds its templates too.
    test::placeGoldenInputs(g.name, b.dir);
    const std::vector<std::string> args = {b.dir.path(), b.dir.path(), "--now",
                                           "06-15-2024 14:30:05"};
    std::vector<std::string> approving = args;
    approving.push_back("--approve");
    ASSERT_EQ(b.run(approving), 0) << b.err.str();
    // A new case shows its output.
    const std::string out = b.out.str();
    EXPECT_EQ(out.rfind(b.dir.path() + ": new\n--- nothing approved\n", 0), 0u) << out;
    const std::string end = "1 case: 0 same, 1 new\napproved " +
                            b.path(std::string("approved/") + g.approved) + "\n";
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), end.size())), end) << out;
    EXPECT_EQ(b.read(std::string("approved/") + g.approved), test::goldenExpected(g.name, g.expected));
    ASSERT_EQ(b.run(args), 0) << b.err.str();
    EXPECT_EQ(b.out.str(), b.dir.path() + ": same\n1 case: 1 same\n");
  }
}

TEST(ZeptoolTest, AnEditedLineChangesExactlyTheCasesThatHoldItAndTheDiffNamesIt) {
  struct Edit {
    int line;
    std::string from, to;
    std::vector<std::string> changed;
  } edits[] = {
      {2, "Married", "Wed", {"c1", "c2"}},          // block 1: output where answer 10 is Y
      {5, "Gift to", "A gift to", {"c1", "c2"}},    // list 0: only cases with entries
      {5, ", if alive", ", if living", {"c1", "c2"}},
      {8, "The end.", "The end of it.", {"c1", "c2", "c3"}},
  };
  // Each target lays the lines out its own way.
  for (const char* target : {"textfile", "printer", "screen"}) {
    for (const Edit& e : edits) {
      SCOPED_TRACE(std::string(target) + ", line " + std::to_string(e.line));
      Bench b;
      writeCases(b);
      std::vector<std::string> args = {b.path("templates"), b.path("cases"), "--target", target};
      std::vector<std::string> approving = args;
      approving.push_back("--approve");
      ASSERT_EQ(b.run(approving), 0) << b.err.str();
      ASSERT_EQ(b.run(args), 0) << b.out.str();

      std::string will = kWill;
      std::size_t at = will.find(e.from);
      ASSERT_NE(at, std::string::npos);
      b.write("templates/WILL.zsrc", will.replace(at, e.from.size(), e.to));
      EXPECT_EQ(b.run(args), 1);
      EXPECT_EQ(changedCases(b.out.str()), e.changed) << b.out.str();
      const std::string place = b.path("templates/WILL.zsrc") + ":" + std::to_string(e.line);
      EXPECT_NE(b.out.str().find("+++ "), std::string::npos);
      // Every added line names the source line it came from.
      std::istringstream lines(b.out.str());
      int added = 0;
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("+", 0) != 0 || line.rfind("+++", 0) == 0) continue;
        ++added;
        EXPECT_NE(line.find("\xE2\x86\x90 " + place), std::string::npos) << line;
      }
      EXPECT_GT(added, 0);
    }
  }
}

// Three numbered articles, the second under a condition on answer 13.
const char* kArticles =
    "Article one.\n"         // 1
    "###\n"                  // 2
    "\\|\n"
    "Guardian @#13.\n"       // 4
    "###IF13 ~\n"            // 5
    "\\|\n"
    "Pets to @#12.\n"        // 7
    "###\n"                  // 8
    "\\|\n"
    "##!\n"
    "\\|\n";

// A block condition spoilt and mended: the lines gone are named by the
// template lines they had when approved, never by today's, and the block
// by its control record and what its condition finds now.
TEST(ZeptoolTest, ALineGoneIsNamedByItsSourceWhenApprovedAndTheBlockByItsCondition) {
  Bench b;
  b.write("templates/WILL.zsrc", kArticles);
  b.write("templates/INSTR.zsrc", kInstr);
  b.write("cases/c1/WillData.ZEP",
          test::CaseFileBuilder().answer(12, "Tom").answer(13, "Ruth Alder").build());
  b.write("cases/c1/DOCPAR.ZEP", test::docParams(60, 10, 75, 0, 0));
  const std::vector<std::string> args = {b.path("templates"), b.path("cases/c1")};
  std::vector<std::string> approving = args;
  approving.push_back("--approve");
  ASSERT_EQ(b.run(approving), 0) << b.err.str();
  EXPECT_TRUE(fs::exists(b.path("cases/c1/approved/Will.TXT.sources")));

  const std::string w = b.path("templates/WILL.zsrc");
  std::string spoilt = kArticles;
  spoilt.replace(spoilt.find("###IF13 ~"), 9, "###IF13=X");
  b.write("templates/WILL.zsrc", spoilt);
  ASSERT_EQ(b.run(args), 1);
  EXPECT_NE(b.out.str().find("-     SECOND: Guardian Ruth Alder.     \xE2\x86\x90 was WILL.zsrc:4-5 when approved\n"
                             "-    \xE2\x86\x90 was WILL.zsrc:8 when approved\n"
                             "-     THIRD: Pets to Tom.     \xE2\x86\x90 was WILL.zsrc:7-8 when approved\n"
                             "\\ not output now: " + w + ":5 ###IF13=X: answer 13 is \"Ruth Alder\", not \"X\"\n"
                             "+     SECOND: Pets to Tom.     \xE2\x86\x90 " + w + ":7-8\n"),
            std::string::npos) << b.out.str();

  // Mended again, against the spoilt output approved.
  ASSERT_EQ(b.run(approving), 0) << b.err.str();
  b.write("templates/WILL.zsrc", kArticles);
  ASSERT_EQ(b.run(args), 1);
  EXPECT_NE(b.out.str().find("-     SECOND: Pets to Tom.     \xE2\x86\x90 was WILL.zsrc:7-8 when approved\n"
                             "\\ output now: " + w + ":5 ###IF13 ~: answer 13 is \"Ruth Alder\"\n"
                             "+     SECOND: Guardian Ruth Alder.     \xE2\x86\x90 " + w + ":4-5\n"),
            std::string::npos) << b.out.str();

  // An approved output edited by hand, or without its sources: the lines
  // gone name nothing rather than something wrong.
  for (bool edited : {true, false}) {
    SCOPED_TRACE(edited);
    ASSERT_EQ(b.run(approving), 0) << b.err.str();
    b.write("templates/WILL.zsrc", spoilt);
    if (edited)
      b.write("cases/c1/approved/Will.TXT", b.read("cases/c1/approved/Will.TXT") + "\n");
    else
      fs::remove(b.path("cases/c1/approved/Will.TXT.sources"));
    ASSERT_EQ(b.run(args), 1);
    EXPECT_NE(b.out.str().find("-     SECOND: Guardian Ruth Alder. \n-\n-     THIRD: Pets to Tom. \n"),
              std::string::npos) << b.out.str();
    EXPECT_EQ(b.out.str().find("when approved"), std::string::npos) << b.out.str();
    b.write("templates/WILL.zsrc", kArticles);
  }
}

TEST(ZeptoolTest, LinesFromOutsideTheTemplatesSaySo) {
  Bench b;
  writeCases(b);
  std::vector<std::string> args = {b.path("templates"), b.path("cases/c1"), "--target", "printer"};
  std::vector<std::string> approving = args;
  approving.push_back("--approve");
  ASSERT_EQ(b.run(approving), 0) << b.err.str();
  // Another closing date and a will title of another name.
  b.write("cases/c1/WillData.ZEP",
          test::CaseFileBuilder().answer(1, "Jo").answer(7, "Y").answer(8, "Ann").answer(10, "Y")
              .entries(0, {{"Tom", "Y"}, {"Sue", "N"}}).build());
  args.insert(args.end(), {"--now", "02-03-2004 05:06:07"});
  EXPECT_EQ(b.run(args), 1);
  EXPECT_NE(b.out.str().find(" Will of Jo    \xE2\x86\x90 page head\n"),
            std::string::npos) << b.out.str();
  EXPECT_NE(b.out.str().find("+" + std::string(28, ' ') + "Date: 02-03-2004  Time: 05:06:07    \xE2\x86\x90 closing date\n"),
            std::string::npos) << b.out.str();
}

TEST(ZeptoolTest, AnApprovedErrorIsAResult) {
  Bench b;
  writeCases(b);
  // 33 entries in list 0: error 9.
  std::vector<std::vector<std::string>> many(33, {"x"});
  b.write("cases/c1/WillData.ZEP", test::CaseFileBuilder().entries(0, many).build());
  std::vector<std::string> args = {b.path("templates"), b.path("cases/c1")};
  EXPECT_EQ(b.run(args), 1);
  EXPECT_NE(b.out.str().find(b.path("cases/c1") + ": error 9\n"), std::string::npos) << b.out.str();
  std::vector<std::string> approving = args;
  approving.push_back("--approve");
  ASSERT_EQ(b.run(approving), 0) << b.err.str();
  const std::string approved = b.read("cases/c1/approved/error.txt");
  EXPECT_EQ(approved.rfind("error 9: WillData.ZEP: ", 0), 0u) << approved;
  EXPECT_EQ(b.run(args), 0);
  EXPECT_EQ(b.out.str(), b.path("cases/c1") + ": same\n1 case: 1 same\n");

  // Another error is not the approved one.
  fs::remove(b.path("cases/c1/WillData.ZEP"));
  EXPECT_EQ(b.run(args), 1);
  EXPECT_EQ(b.out.str(), b.path("cases/c1") + ": error 53\n  WillData.ZEP: file not found\n" +
                             "  approved: " + approved.substr(0, approved.size() - 1) + "\n" +
                             "1 case: 0 same, 1 error\n");
  // Nor is an output; approving it drops the approved error.
  b.write("cases/c1/WillData.ZEP", test::CaseFileBuilder().build());
  EXPECT_EQ(b.run(args), 1);
  EXPECT_NE(b.out.str().find(": changed\n  approved: error 9: "), std::string::npos) << b.out.str();
  ASSERT_EQ(b.run(approving), 0);
  EXPECT_EQ(namesIn(b.path("cases/c1/approved")), std::vector<std::string>{"Will.TXT"});
}

TEST(ZeptoolTest, ApproveWritesTheNamedCasesAndLeavesNoTemporaryFileOnFailure) {
  Bench b;
  writeCases(b);
  std::vector<std::string> args = {b.path("templates"), b.path("cases")};
  std::vector<std::string> some = args;
  some.insert(some.end(), {"--approve", "c2"});
  EXPECT_EQ(b.run(some), 1);  // c1 and c3 are still new
  EXPECT_NE(b.out.str().find("approved " + b.path("cases/c2/approved/Will.TXT") + "\n"),
            std::string::npos) << b.out.str();
  // c1 is not approved: its result is left for a review.
  EXPECT_EQ(namesIn(b.path("cases/c1/approved")), std::vector<std::string>{"Will.TXT.received"});
  some.back() = "c4";
  EXPECT_EQ(b.run(some), 2);
  EXPECT_NE(b.err.str().find("c4"), std::string::npos);

  // A write that fails half way (the file size limit of the process)
  // leaves the approved folder as it was: nothing of the temporary file.
  std::vector<std::string> all = args;
  all.push_back("--approve");
  {
    ScopedFileSizeLimit limit(100);
    EXPECT_EQ(b.run(all), 2);
  }
  EXPECT_NE(b.err.str().find(b.path("cases/c1/approved/Will.TXT")), std::string::npos)
      << b.err.str();
  EXPECT_EQ(namesIn(b.path("cases/c1/approved")), std::vector<std::string>{});
  const std::vector<std::string> approved = {"Will.TXT", "Will.TXT.sources"};
  EXPECT_EQ(namesIn(b.path("cases/c2/approved")), approved);
  EXPECT_FALSE(fs::exists(b.path("cases/c3/approved/Will.TXT")));

  // An approved output that cannot be read is unreadable input, and is
  // not written over.
  b.write("cases/c1/approved/Will.TXT/keep", "");
  EXPECT_EQ(b.run(all), 2);
  EXPECT_NE(b.err.str().find(b.path("cases/c1") + ": the approved output cannot be read"),
            std::string::npos) << b.err.str();
  EXPECT_TRUE(fs::is_directory(b.path("cases/c1/approved/Will.TXT")));
  EXPECT_EQ(namesIn(b.path("cases/c3/approved")), approved);
}

TEST(ZeptoolTest, ManyCasesAtOnceReportInTheOrderOfTheirNames) {
  Bench b;
  writeCases(b);
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    std::string name = "cases/n" + std::to_string(100 + (i * 37) % 40);
    b.write(name + "/WillData.ZEP", test::CaseFileBuilder().answer(1, std::to_string(i)).build());
    b.write(name + "/DOCPAR.ZEP", test::docParams(60, 10, 75, 0, 0));
  }
  for (int i = 0; i < 40; ++i) expected += b.path("cases/n" + std::to_string(100 + i)) + ": new\n";
  EXPECT_EQ(b.run({b.path("templates"), b.path("cases")}), 1);
  // The case lines, without the outputs the new cases show.
  std::string caseLines;
  std::istringstream lines(b.out.str());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(b.path("cases/"), 0) == 0 || line.find(" cases: ") != std::string::npos)
      caseLines += line + "\n";
  EXPECT_EQ(caseLines, b.path("cases/c1") + ": new\n" + b.path("cases/c2") + ": new\n" +
                           b.path("cases/c3") + ": new\n" + expected +
                           "43 cases: 0 same, 43 new\n");
  // The same report however many run at once; --jobs takes 1 to 1024.
  const std::string report = b.out.str();
  for (const char* jobs : {"1", "3", "1024"}) {
    EXPECT_EQ(b.run({b.path("templates"), b.path("cases"), "--jobs", jobs}), 1) << jobs;
    EXPECT_EQ(b.out.str(), report) << jobs;
  }
  for (const char* bad : {"0", "1025", "-2", "two", "", "99999999999"}) {
    EXPECT_EQ(b.run({b.path("templates"), b.path("cases"), "--jobs", bad}), 2) << bad;
    EXPECT_NE(b.err.str().find("no number of cases at once from 1 to 1024"), std::string::npos)
        << b.err.str();
  }
}

TEST(ZeptoolTest, AProgressBarOnATerminalCountsCasesDoneAndChanged) {
  Bench b;
  writeCases(b);
  std::vector<std::string> args = {"test", b.path("templates"), b.path("cases")};
  std::ostringstream out, err, terminal;
  args.push_back("--approve");
  ASSERT_EQ(zeptoolMain(args, out, err, &terminal), 0);
  args.pop_back();
  b.write("cases/c2/approved/Will.TXT", "something else\r\n");
  EXPECT_EQ(zeptoolMain(args, out, err, &terminal), 1);
  const std::string bar = terminal.str();
  EXPECT_NE(bar.find("\r[##############################] 3/3 cases, 1 changed"), std::string::npos)
      << bar;
  // Taken away at the end.
  EXPECT_EQ(bar.substr(bar.size() - 4), "\r\x1b[K");
  EXPECT_EQ(err.str(), "");
}

TEST(ZeptoolTest, CoverageCountsEachBlockAndConditionOverTheCases) {
  Bench b;
  writeCases(b);
  const std::string w = b.path("templates/WILL.zsrc"), i = b.path("templates/INSTR.zsrc");
  ASSERT_EQ(b.run({b.path("templates"), b.path("cases"), "--coverage", "--coverage-json",
                   b.path("coverage.json")}),
            1);
  std::string out = b.out.str();
  std::string report = out.substr(out.find("coverage over 3 cases:\n"));
  EXPECT_EQ(report,
            "coverage over 3 cases:\n" +
            i + ":\n" +
            "  " + i + ":2: block 1: output 3, not output 0\n" +
            w + ":\n" +
            "  " + w + ":3: block 1: output 2, not output 1\n" +
            "  " + w + ":2:   condition %%IF07=Y: held 1, failed 1\n" +
            "  " + w + ":6: block 2: output 3, not output 0\n" +
            "  " + w + ":5:   condition %%IF15=Y: held 2, failed 1\n" +
            "  " + w + ":9: block 3: output 3, not output 0\n" +
            "blocks output 4 of 4; conditions held and failed 2 of 2\n"
            "outcomes reached 9 of 9: 100.0%\n");
  std::string json = b.read("coverage.json");
  EXPECT_NE(json.find("{\"block\": 1, \"line\": 3, \"record\": 2, \"output\": 2, \"notOutput\": 1}"),
            std::string::npos) << json;
  EXPECT_NE(json.find("{\"code\": \"%%IF15=Y\", \"line\": 5, \"record\": 4, \"held\": 2, "
                      "\"failed\": 1}"),
            std::string::npos) << json;
  EXPECT_NE(json.find("\"gaps\": [],"), std::string::npos);

  // One case alone leaves gaps, listed before the summary.
  ASSERT_EQ(b.run({b.path("templates"), b.path("cases/c3"), "--coverage"}), 1);
  out = b.out.str();
  EXPECT_NE(out.find(w + ":3: block never output in 1 case\n" +
                     w + ":2: condition %%IF07=Y never met\n" +
                     w + ":6: block never output in 1 case\n" +
                     w + ":5: condition %%IF15=Y never met\n" +
                     "blocks output 2 of 4; conditions held and failed 0 of 2\n"),
            std::string::npos) << out;
  ASSERT_EQ(b.run({b.path("templates"), b.path("cases/c1"), "--coverage"}), 1);
  EXPECT_NE(b.out.str().find(w + ":2: condition %%IF07=Y never failed\n"), std::string::npos)
      << b.out.str();

  // A condition on a PC character and a folder named in UTF-8: both read
  // as the author wrote them, on the terminal and in the JSON.
  const std::string folder = "Vorlagen \xC3\x9C";  // "Vorlagen Ü"
  b.write(folder + "/INSTR.zsrc", kInstr);
  b.write(folder + "/WILL.zsrc", "Sir%%IF07=\xC3\x89 or Madam%%END-IF.\n##\n\\|\n##!\n\\|\n");
  ASSERT_EQ(b.run({b.path(folder), b.path("cases/c1"), "--coverage", "--coverage-json",
                   b.path("utf8.json")}),
            1);
  const std::string code = "%%IF07=\xC3\x89";  // "É", byte 90h in the template
  const std::string place = b.path(folder + "/WILL.zsrc") + ":1";
  EXPECT_NE(b.out.str().find(place + ": condition " + code + " never held\n"), std::string::npos)
      << b.out.str();
  json = b.read("utf8.json");
  EXPECT_NE(json.find("{\"code\": \"" + code + "\", \"line\": 1,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"" + place + ": condition " + code + " never held\""), std::string::npos)
      << json;
}

// Both sides of a block condition count: a case that outputs every block
// leaves the one under a condition untested, and --fail-under holds the
// share of outcomes reached (every block output, the conditional one left
// out, each in-line condition held and failed).
TEST(ZeptoolTest, CoverageNamesAConditionalBlockNeverLeftOutAndFailUnderHoldsTheShare) {
  Bench b;
  writeCases(b);
  const std::string t = b.path("templates"), w = b.path("templates/WILL.zsrc");
  ASSERT_EQ(b.run({t, b.path("cases"), "--approve"}), 0) << b.err.str();
  // c1 outputs block 1, never leaves it out, and never fails %%IF07=Y: 7
  // of the 9 outcomes.
  EXPECT_EQ(b.run({t, b.path("cases/c1"), "--coverage"}), 0);
  EXPECT_NE(b.out.str().find(w + ":3: block never left out in 1 case (its condition IF10=Y never "
                             "failed)\n" + w + ":2: condition %%IF07=Y never failed\n"
                             "blocks output 4 of 4; conditions held and failed 1 of 2\n"
                             "outcomes reached 7 of 9: 77.7%\n"),
            std::string::npos) << b.out.str();
  struct Threshold {
    std::string cases, percent;
    int status;
  } thresholds[] = {
      {"cases/c1", "77.7", 0}, {"cases/c1", "77.8", 1}, {"cases/c1", "100", 1},
      {"cases", "100", 0},     {"cases/c3", "0", 0},
  };
  for (const Threshold& th : thresholds) {
    SCOPED_TRACE(th.cases + " " + th.percent);
    EXPECT_EQ(b.run({t, b.path(th.cases), "--fail-under", th.percent}), th.status) << b.err.str();
    EXPECT_EQ(b.err.str().empty(), th.status == 0) << b.err.str();
  }
  EXPECT_EQ(b.err.str(), "");
  b.run({t, b.path("cases/c1"), "--fail-under", "100"});
  EXPECT_EQ(b.err.str(), "zeptool: the cases reach 7 of 9 outcomes of the templates' blocks and "
                         "conditions, 77.7%; under --fail-under 100%\n");
  for (const char* bad : {"101", "-5", "half", ""}) {
    EXPECT_EQ(b.run({t, b.path("cases"), "--fail-under", bad}), 2) << bad;
    EXPECT_NE(b.err.str().find("no percentage"), std::string::npos) << b.err.str();
  }
}

// The LCOV trace over the sources: a block's lines counted by its
// repetitions output, its condition and each in-line one a branch of two
// sides; genhtml reads it.
TEST(ZeptoolTest, LcovOfTheSourcesIsReadByGenhtml) {
  Bench b;
  writeCases(b);
  ASSERT_EQ(b.run({b.path("templates"), b.path("cases/c3"), "--lcov", b.path("c3.info")}), 1);
  const std::string lcov = b.read("c3.info");
  const std::string will = lcov.substr(lcov.find("SF:" + b.path("templates/WILL.zsrc") + "\n"));
  // c3: block 1 (lines 2-3) not output, its condition failed once; block
  // 2's list is empty (never tried); block 3 output.
  for (const char* line : {"BRDA:2,3,0,-\n", "BRDA:3,0,0,0\nBRDA:3,0,1,1\n", "DA:2,0\n",
                           "DA:3,0\n", "DA:8,1\n", "DA:9,1\n", "BRF:6\nBRH:1\n",
                           "DA:5,0\n", "LF:6\nLH:2\nend_of_record\n"})
    EXPECT_NE(will.find(line), std::string::npos) << line << "\n" << will;
  const std::string report = test::shellOutput(
      "genhtml --branch-coverage -q -o " + test::shellQuoted(b.path("html")) + " " +
      test::shellQuoted(b.path("c3.info")) + " 2>&1 && echo read");
  EXPECT_NE(report.find("read"), std::string::npos) << report;
  EXPECT_TRUE(fs::exists(b.path("html/index.html")));
}

// One testcase per case: a failure with the diff for one changed, one for
// one new, an error for an error not approved; read back by an XML reader.
TEST(ZeptoolTest, JunitHasATestcasePerCase) {
  Bench b;
  writeCases(b);
  const std::string t = b.path("templates");
  ASSERT_EQ(b.run({t, b.path("cases"), "--approve", "c1", "c2"}), 1) << b.err.str();
  b.write("cases/c1/approved/Will.TXT", "other & <older>\r\n");
  b.write("cases/c4/WillData.ZEP", test::CaseFileBuilder().build());  // no DOCPAR.ZEP: error 53
  ASSERT_EQ(b.run({t, b.path("cases"), "--junit", b.path("junit.xml")}), 1);
  const std::string xml = b.path("junit.xml");
  auto query = [&](const std::string& xpath) {
    std::string answer = test::shellOutput("xmllint --xpath " + test::shellQuoted(xpath) + " " +
                                           test::shellQuoted(xml) + " 2>&1");
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
  };
  EXPECT_EQ(query("string(/testsuites/testsuite/@tests)"), "4");
  EXPECT_EQ(query("string(/testsuites/testsuite/@failures)"), "2");
  EXPECT_EQ(query("string(/testsuites/testsuite/@errors)"), "1");
  const std::string c = b.path("cases/");
  EXPECT_EQ(query("string(//testcase[@name='" + c + "c1']/failure/@message)"), "changed");
  EXPECT_NE(query("string(//testcase[@name='" + c + "c1']/failure)").find("-other & <older>\n"),
            std::string::npos);
  EXPECT_EQ(query("count(//testcase[@name='" + c + "c2']/*)"), "0");
  EXPECT_EQ(query("string(//testcase[@name='" + c + "c3']/failure/@message)"), "new");
  EXPECT_EQ(query("string(//testcase[@name='" + c + "c4']/error/@message)"), "error 53");

  // Run on a terminal, the diff there marks the words that differ in
  // reverse video; the file marks them as a file does.
  std::string will = kWill;
  const std::string longer = "The end of this will, as the testator wanted it said.";
  b.write("templates/WILL.zsrc", std::string(will).replace(will.find("The end."), 8, longer));
  ASSERT_EQ(b.run({t, b.path("cases/c2"), "--approve"}), 0) << b.err.str();
  b.write("templates/WILL.zsrc",
          will.replace(will.find("The end."), 8, "The end of this will, as the testator wanted it written."));
  std::ostringstream out, err;
  ASSERT_EQ(zeptoolMain({"test", t, b.path("cases/c2"), "--junit", xml}, out, err, nullptr, true), 1);
  EXPECT_NE(out.str().find("\x1b[7msaid.\x1b[27m"), std::string::npos) << out.str();
  const std::string failure = query("string(//testcase[@name='" + c + "c2']/failure)");
  EXPECT_NE(failure.find("wanted it [-said.-] "), std::string::npos) << failure;
  EXPECT_EQ(failure.find("\xEF\xBF\xBD"), std::string::npos) << failure;  // U+FFFD
}

// What is not as approved is left as NAME.received beside the approved
// file (an output, or the error), and goes again once the case is the same
// or approved.
TEST(ZeptoolTest, AResultNotAsApprovedIsLeftAsReceived) {
  Bench b;
  writeCases(b);
  const std::string t = b.path("templates");
  const std::vector<std::string> args = {t, b.path("cases")};
  ASSERT_EQ(b.run({t, b.path("cases/c1"), "--approve"}), 0) << b.err.str();
  b.write("cases/c2/WillData.ZEP", test::CaseFileBuilder().entries(0, std::vector<std::vector<std::string>>(33, {"x"})).build());
  std::string will = kWill;
  b.write("templates/WILL.zsrc", will.replace(will.find("The end."), 8, "The end of it."));
  ASSERT_EQ(b.run(args), 1);
  struct Left {
    const char* file;
    std::string bytes;
  } left[] = {
      {"cases/c1/approved/Will.TXT.received", ""},  // changed
      {"cases/c2/approved/error.txt.received", "error 9: "},
      {"cases/c3/approved/Will.TXT.received", ""},  // new
  };
  for (const Left& l : left) {
    SCOPED_TRACE(l.file);
    ASSERT_TRUE(fs::exists(b.path(l.file)));
    EXPECT_EQ(b.read(l.file).rfind(l.bytes, 0), 0u);
  }
  CaseRunRequest request;
  request.caseDir = b.path("cases/c1");
  std::ostringstream err;
  std::optional<TemplateSet> templates = loadTemplateSet(
      t, err, [&](const std::string& path) { return loadTemplate(path, false, err); });
  ASSERT_TRUE(templates);
  EXPECT_EQ(b.read("cases/c1/approved/Will.TXT.received"), runCase(*templates, request).output);
  EXPECT_EQ(namesIn(b.path("cases/c1/approved")),
            (std::vector<std::string>{"Will.TXT", "Will.TXT.received", "Will.TXT.sources"}));

  // c3 approved, c1 the same again: nothing received is left of them.
  ASSERT_EQ(b.run({t, b.path("cases"), "--approve", "c3"}), 1);
  EXPECT_EQ(namesIn(b.path("cases/c3/approved")),
            (std::vector<std::string>{"Will.TXT", "Will.TXT.sources"}));
  b.write("templates/WILL.zsrc", kWill);
  ASSERT_EQ(b.run(args), 1);
  EXPECT_EQ(namesIn(b.path("cases/c1/approved")),
            (std::vector<std::string>{"Will.TXT", "Will.TXT.sources"}));
  EXPECT_EQ(namesIn(b.path("cases/c2/approved")), std::vector<std::string>{"error.txt.received"});
}

// A set of cases that one edit changes the same way shows the change
// once, with the count and the cases; --quiet leaves out the cases that
// are the same.
TEST(ZeptoolTest, ManyCasesChangedTheSameWayShowOneDiff) {
  Bench b;
  writeCases(b);
  std::string names;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "cases/s" + std::to_string(10 + i);
    b.write(name + "/WillData.ZEP", test::CaseFileBuilder().answer(7, "Y").answer(8, "Bo").answer(10, "Y").build());
    b.write(name + "/DOCPAR.ZEP", test::docParams(60, 10, 75, 0, 0));
    names += (i ? ", " : "") + b.path(name);
  }
  const std::vector<std::string> args = {b.path("templates"), b.path("cases"), "--quiet"};
  std::vector<std::string> approving = args;
  approving.push_back("--approve");
  ASSERT_EQ(b.run(approving), 0) << b.err.str();
  ASSERT_EQ(b.run(args), 0);
  EXPECT_EQ(b.out.str(), "23 cases: 23 same\n");
  std::string will = kWill;
  b.write("templates/WILL.zsrc", will.replace(will.find("Married"), 7, "Wed"));
  ASSERT_EQ(b.run(args), 1);
  const std::string out = b.out.str();
  EXPECT_NE(out.find(b.path("cases/s10") + ": changed\n--- "), std::string::npos) << out;
  EXPECT_NE(out.find(b.path("cases/s29") + ": changed\n  the same change as " + b.path("cases/s10") + "\n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("the same change in 20 cases: " + names + "\n"), std::string::npos) << out;
  // c1 and c2 changed otherwise; c3 is the same and not shown.
  std::size_t diffs = 0;
  for (std::size_t at = out.find("\n--- "); at != std::string::npos; at = out.find("\n--- ", at + 1)) ++diffs;
  EXPECT_EQ(diffs, 3u) << out;
  EXPECT_EQ(out.find(b.path("cases/c3")), std::string::npos) << out;
  EXPECT_NE(out.find("23 cases: 1 same, 22 changed\n"), std::string::npos) << out;
}

// review, answered line by line: a accepts (written as --approve writes,
// the received file gone), r rejects (the approved output stays, the
// received file goes), an answer not understood is asked again, and the
// end of the answers ends the review.
TEST(ZeptoolTest, ReviewAcceptsRejectsAndStops) {
  Bench b;
  writeCases(b);
  const std::string t = b.path("templates");
  ASSERT_EQ(b.run({t, b.path("cases"), "--approve"}), 0) << b.err.str();
  const std::string before = b.read("cases/c2/approved/Will.TXT");
  std::string will = kWill;
  b.write("templates/WILL.zsrc", will.replace(will.find("The end."), 8, "The end of it."));
  ASSERT_EQ(b.run({t, b.path("cases")}), 1);
  std::istringstream keys("x\n a\nr\n");
  std::ostringstream out, err;
  EXPECT_EQ(zeptoolMain({"review", t, b.path("cases")}, out, err, nullptr, false, &keys), 1);
  EXPECT_EQ(err.str(), "");
  const std::string prompt = "accept (a), reject (r), skip (s) or quit (q)? ";
  EXPECT_NE(out.str().find("+The end of it.     \xE2\x86\x90 " + b.path("templates/WILL.zsrc") + ":8\n"),
            std::string::npos) << out.str();
  EXPECT_NE(out.str().find(prompt + prompt + "approved " + b.path("cases/c1/approved/Will.TXT") + "\n"),
            std::string::npos) << out.str();
  EXPECT_NE(out.str().find(prompt + "rejected; " + b.path("cases/c2/approved/Will.TXT") + " stays as approved\n"),
            std::string::npos) << out.str();
  EXPECT_NE(out.str().find("3 cases: 0 same, 1 accepted, 1 rejected, 1 not reviewed\n"), std::string::npos)
      << out.str();
  EXPECT_NE(b.read("cases/c1/approved/Will.TXT").find("The end of it."), std::string::npos);
  EXPECT_EQ(b.read("cases/c2/approved/Will.TXT"), before);
  EXPECT_EQ(namesIn(b.path("cases/c1/approved")), (std::vector<std::string>{"Will.TXT", "Will.TXT.sources"}));
  EXPECT_EQ(namesIn(b.path("cases/c2/approved")), (std::vector<std::string>{"Will.TXT", "Will.TXT.sources"}));
  EXPECT_TRUE(fs::exists(b.path("cases/c3/approved/Will.TXT.received")));
  // Only the cases are asked about: options of test are refused.
  EXPECT_EQ(zeptoolMain({"review", t, b.path("cases"), "--approve"}, out, err, nullptr, false, &keys), 2);
  // A line longer than any answer ends the answers; it is not read whole
  // (input of no line ends would fill the memory).
  std::istringstream endless(std::string(1 << 20, 'a'));
  std::ostringstream endlessOut;
  EXPECT_EQ(zeptoolMain({"review", t, b.path("cases")}, endlessOut, err, nullptr, false, &endless), 1);
  EXPECT_NE(endlessOut.str().find("3 cases: 1 same, 0 accepted, 0 rejected, 2 not reviewed\n"),
            std::string::npos) << endlessOut.str();
  EXPECT_EQ(b.read("cases/c2/approved/Will.TXT"), before);
}

// review as an author uses it, in a real terminal: a key press for each
// answer, one case accepted, the next skipped; the terminal is as it was
// after.
TEST(ZeptoolTest, ReviewInATerminal) {
  if (!test::tmuxAvailable()) GTEST_SKIP() << "no tmux";
  Bench b;
  writeCases(b);
  const std::string t = b.path("templates");
  ASSERT_EQ(b.run({t, b.path("cases"), "--approve"}), 0) << b.err.str();
  const std::string before = b.read("cases/c2/approved/Will.TXT");
  std::string will = kWill;
  b.write("templates/WILL.zsrc", will.replace(will.find("Gift to"), 7, "A gift to"));
  const std::string zeptool = std::string(WILLASM_BINARY_DIR) + "/tools/zeptool/zeptool";
  // After it the terminal echoes and edits lines again.
  test::TmuxPane pane(b.dir.path(), test::shellQuoted(zeptool) +
                                        " review templates cases/c1 cases/c2; echo \"exit $?\"; "
                                        "stty -a | grep -o -- ' -*icanon' | tr -d ' ' ; read -r line");
  auto count = [&](const std::string& text) {
    std::string screen = pane.screen();
    std::size_t n = 0;
    for (std::size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++n;
    return n;
  };
  const std::string prompt = "skip (s) or quit (q)?";
  ASSERT_TRUE(test::eventually([&] { return pane.shows("cases/c1: changed") && count(prompt) == 1; }))
      << pane.screen();
  EXPECT_TRUE(pane.shows("+     FIRST: A gift to Tom, if alive.")) << pane.screen();
  // A key that is no answer asks again.
  pane.sendKeys("x");
  ASSERT_TRUE(test::eventually([&] { return count(prompt) == 2; })) << pane.screen();
  pane.sendKeys("a");
  ASSERT_TRUE(test::eventually([&] { return pane.shows("cases/c2: changed") && count(prompt) == 3; }))
      << pane.screen();
  EXPECT_TRUE(pane.shows(prompt + " a\napproved cases/c1/approved/Will.TXT")) << pane.screen();
  pane.sendKeys("s");
  ASSERT_TRUE(test::eventually([&] { return pane.shows("exit 1"); })) << pane.screen();
  EXPECT_TRUE(pane.shows("2 cases: 0 same, 1 accepted, 0 rejected, 1 not reviewed")) << pane.screen();
  EXPECT_TRUE(test::eventually([&] { return pane.shows("exit 1\nicanon"); })) << pane.screen();
  EXPECT_NE(b.read("cases/c1/approved/Will.TXT").find("A gift to Tom"), std::string::npos);
  EXPECT_EQ(b.read("cases/c2/approved/Will.TXT"), before);
}

// While the cases run on several threads, only the one that writes the
// files takes the signals sent to end the program: it holds them back
// while it makes a file it notes for the clean-up, which a signal taken by
// another thread meanwhile would leave behind. A SIGTERM still ends it.
TEST(ZeptoolTest, OnlyTheThreadThatWritesTheFilesTakesTheEndingSignals) {
  Bench b;
  writeCases(b);
  std::string will;
  for (int i = 0; i < 100000; ++i) will += "I give one dollar to each of my friends.\n##\n\\|\n";
  b.write("templates/WILL.zsrc", will + "##!\n\\|\n");
  for (const char* c : {"c4", "c5", "c6", "c7", "c8"})
    fs::copy(b.path("cases/c1"), b.path(std::string("cases/") + c));
  const std::string zeptool = std::string(WILLASM_BINARY_DIR) + "/tools/zeptool/zeptool";
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(b.dir.path().c_str()) != 0) ::_exit(125);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
      ::_exit(125);
    ::execl(zeptool.c_str(), zeptool.c_str(), "test", "templates", "cases", "--jobs", "3",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  // The signals a thread holds back, from its status.
  auto heldBack = [](const std::string& status) {
    std::size_t at = status.find("SigBlk:");
    return at == std::string::npos ? 0ull : std::stoull(status.substr(at + 7), nullptr, 16);
  };
  std::vector<std::string> workers;
  ASSERT_TRUE(test::eventually([&] {
    workers.clear();
    std::error_code ec;
    for (fs::directory_iterator it(tasks, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename() != std::to_string(pid)) workers.push_back(it->path().string());
    return !workers.empty();
  })) << "no worker thread seen";
  const unsigned long long ending =
      (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGQUIT - 1));
  int looked = 0;
  for (const std::string& w : workers) {
    std::ifstream in(w + "/status");
    std::stringstream status;
    status << in.rdbuf();
    if (status.str().empty()) continue;  // ended meanwhile
    ++looked;
    EXPECT_EQ(heldBack(status.str()) & ending, ending) << w;
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_GT(looked, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  for (const auto& e : fs::recursive_directory_iterator(b.path("cases")))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// A case that fails in a template source names the source line beside
// the error: the record a reading error names, or the block whose layout
// failed.
TEST(ZeptoolTest, AnErrorInATemplateNamesItsSourceLine) {
  std::string articles;
  for (int i = 0; i < 100; ++i) articles += "Article.\n###\n\\|\n";
  struct Broken {
    std::string instr;
    std::string error, place;
  } broken[] = {
      {"; cut\ntext\n##\n\\|\n", "  INSTR.ZEP: input past end of file in record 4 (no end record)",
       "INSTR.zsrc:4"},
      {articles + "##!\n\\|\n", "  more than 99 articles in one document",
       "the block of {}INSTR.zsrc:299"},
  };
  for (const Broken& k : broken) {
    SCOPED_TRACE(k.error);
    Bench b;
    writeCases(b);
    b.write("templates/INSTR.zsrc", k.instr);
    EXPECT_EQ(b.run({b.path("templates"), b.path("cases/c3")}), 1);
    std::string place = k.place;
    if (std::size_t at = place.find("{}"); at != std::string::npos) place.replace(at, 2, b.path("templates/"));
    else place = b.path("templates/") + place;
    EXPECT_NE(b.out.str().find(": error ") , std::string::npos) << b.out.str();
    EXPECT_NE(b.out.str().find(k.error + "    \xE2\x86\x90 " + place + "\n"), std::string::npos)
        << b.out.str();
  }
}

TEST(ZeptoolTest, UsageErrorsAndUnreadableInputExit2) {
  Bench b;
  writeCases(b);
  const std::string t = b.path("templates"), c = b.path("cases");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {t},
           {t, c, "--target", "fax"},
           {t, c, "--now", "2000-01-01 00:00:00"},
           {t, c, "--now", "02-31-2024 00:00:00"},
           {t, c, "--frobnicate"},
           {t, b.path("nowhere")},
           {b.path("nowhere"), c},
       }) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(b.run(args), 2);
    EXPECT_NE(b.err.str(), "");
    EXPECT_EQ(b.out.str(), "");
  }
  EXPECT_EQ(b.run({t, b.path("nowhere")}), 2);
  EXPECT_EQ(b.err.str(), "zeptool: " + b.path("nowhere") + ": no such folder\n");
  // Named as a template but no file: the cases would run without it.
  ASSERT_EQ(::mkfifo(b.path("templates/AFF0.zsrc").c_str(), 0600), 0);
  EXPECT_EQ(b.run({t, c}), 2);
  EXPECT_EQ(b.err.str(), "zeptool: " + t + "/AFF0.zsrc: not a regular file\n");
  fs::remove(b.path("templates/AFF0.zsrc"));
  // Two templates of one document.
  b.write("templates/will.ZEP", "003abc");
  EXPECT_EQ(b.run({t, c}), 2);
  EXPECT_NE(b.err.str().find("WILL.zsrc and will.ZEP"), std::string::npos) << b.err.str();
}

// An approved file of nothing but line ends is not compared line by line
// (the comparison would take gigabytes); where it differs first is said.
TEST(ZeptoolTest, AnApprovedOutputOfMillionsOfLinesGetsNoDiff) {
  Bench b;
  writeCases(b);
  const std::vector<std::string> args = {b.path("templates"), b.path("cases/c1"), "--target",
                                         "textfile"};
  b.write("cases/c1/approved/Will.TXT", std::string(5'000'000, '\n'));
  ASSERT_EQ(b.run(args), 1) << b.err.str();
  const std::string out = b.out.str();
  EXPECT_NE(out.find(": changed\n  5000000 lines approved, "), std::string::npos) << out;
  EXPECT_NE(out.find(" now: too many to compare line by line; the first difference is in line 1\n"),
            std::string::npos) << out;
}

// The peak resident memory, in KiB, of zeptool test run on the first n
// of the cases in a child process of its own.
long peakKiBOfTest(const std::string& templates, const std::vector<std::string>& cases,
                   std::size_t n) {
  std::vector<std::string> args = {"test", templates};
  args.insert(args.end(), cases.begin(), cases.begin() + static_cast<long>(n));
  args.insert(args.end(), {"--quiet", "--jobs", "2"});
  pid_t child = fork();
  if (child == 0) {
    std::ostringstream out, err;
    _exit(zeptoolMain(args, out, err));
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

// A case's output and diff are not held once its lines are out: four times
// the cases take about the memory of one time as many.
TEST(ZeptoolTest, ThousandsOfCasesDoNotHoldTheirOutputs) {
  if (!test::kMeasureMemory) GTEST_SKIP() << "memory is not measured under AddressSanitizer";
  Bench b;
  std::string will;
  for (int i = 0; i < 500; ++i)
    will += "Clause " + std::to_string(i) + " of a long will, with text enough to fill a line of it.\n";
  b.write("templates/WILL.zsrc", will + "##\n\\|\n##!\n\\|\n");
  b.write("templates/INSTR.zsrc", kInstr);
  std::optional<TemplateSet> templates = loadTemplateSet(
      b.path("templates"), b.err,
      [&](const std::string& path) { return loadTemplate(path, false, b.err); });
  ASSERT_TRUE(templates) << b.err.str();
  const std::string caseFile = test::CaseFileBuilder().build();
  const std::string docParams = test::docParams(60, 10, 75, 0, 0);
  b.write("one/WillData.ZEP", caseFile);
  b.write("one/DOCPAR.ZEP", docParams);
  CaseRunRequest request;
  request.caseDir = b.path("one");
  const std::string output = runCase(*templates, request).output;
  ASSERT_GT(output.size(), 30'000u);
  // Approved as they are, so that each case is the same and writes nothing.
  std::vector<std::string> cases;
  for (int i = 0; i < 1000; ++i) {
    cases.push_back(b.path("cases/c" + std::to_string(1000 + i)));
    test::writeFile(cases.back() + "/WillData.ZEP", caseFile);
    test::writeFile(cases.back() + "/DOCPAR.ZEP", docParams);
    test::writeFile(cases.back() + "/approved/Will.TXT", output);
  }
  const long few = peakKiBOfTest(b.path("templates"), cases, 250);
  const long many = peakKiBOfTest(b.path("templates"), cases, 1000);
  ASSERT_GT(few, 0);
  ASSERT_GT(many, 0);
  // Held to the end, the 750 more outputs alone would be 22 MiB.
  EXPECT_LT(many - few, 12 * 1024) << few << " KiB for 250 cases, " << many << " KiB for 1000";
}

// A folder among the cases that cannot be listed stops the test: it may be
// a case, and a set of cases must not lose one without a word. Root reads
// any folder: the check runs as an ordinary user then.
TEST(ZeptoolTest, AnUnreadableFolderAmongTheCasesExits2) {
  Bench b;
  writeCases(b);
  fs::permissions(b.dir.path(), fs::perms::all);
  fs::permissions(b.path("cases/c2"), fs::perms::none);
  for (const std::string& cases : {b.path("cases"), b.path("cases/c2")}) {
    SCOPED_TRACE(cases);
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(9);
      int rc = b.run({b.path("templates"), cases});
      bool said = b.err.str() == "zeptool: " + b.path("cases/c2") + ": Permission denied\n";
      ::_exit(rc == 2 && said && b.out.str().empty() ? 0 : 3);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  fs::permissions(b.path("cases/c2"), fs::perms::owner_all);
}

// Each document's part of the run (as render asks for it) keeps that
// document's lines, each with the source it has in the whole run.
TEST(CaseRun, EachPartOfTheRunKeepsTheSourcesOfItsOwnLines) {
  std::ostringstream err;
  std::optional<TemplateSet> templates = loadTemplateSet(
      std::string(WILLASM_SOURCE_DIR) + "/examples/templates", err,
      [&](const std::string& path) { return loadTemplate(path, false, err); });
  ASSERT_TRUE(templates) << err.str();
  struct Run {
    const char* caseName;
    OutputTarget target;
  } runs[] = {
      {"california-affidavit-2", OutputTarget::TextFile},
      {"california-affidavit-2", OutputTarget::Printer},
      {"texas-printer", OutputTarget::Printer},
      {"printer-single-sheets", OutputTarget::Printer},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.caseName);
    CaseRunRequest request;
    request.caseDir = std::string(WILLASM_SOURCE_DIR) + "/examples/cases/" + run.caseName;
    request.target = run.target;
    request.lineSources = true;
    CaseRun whole = runCase(*templates, request);
    ASSERT_FALSE(whole.failed) << whole.errorMessage;
    ASSERT_EQ(whole.lineSources.size(), outputLines(whole.output).size());
    // The documents of the run, in order, by the templates their lines name.
    std::vector<int16> documents;
    for (const std::string& source : whole.lineSources) {
      std::size_t colon = source.find(".zsrc:");
      if (colon == std::string::npos) continue;
      std::optional<int16> d = documentNamed(fs::path(source.substr(0, colon + 5)).filename().string());
      ASSERT_TRUE(d) << source;
      if (std::find(documents.begin(), documents.end(), *d) == documents.end()) documents.push_back(*d);
    }
    ASSERT_GE(documents.size(), 2u);
    std::string joined;
    std::vector<std::string> sources;
    for (int16 d : documents) {
      request.document = d;
      CaseRun part = runCase(*templates, request);
      ASSERT_FALSE(part.failed) << part.errorMessage;
      joined += part.output;
      sources.insert(sources.end(), part.lineSources.begin(), part.lineSources.end());
    }
    EXPECT_EQ(joined, whole.output);
    EXPECT_EQ(sources, whole.lineSources);
  }
}

TEST(OutputDiff, ShowsPcCharactersAndControlBytesAndWhereLinesCameFrom) {
  EXPECT_EQ(visibleLine("a\x0c\x81\x01"), "a\xE2\x90\x8C\xC3\xBC\xE2\x90\x81");
  DiffInput in;
  in.oldLabel = "old";
  in.newLabel = "new";
  std::vector<std::string> oldText = {"1", "2", "3", "4", "gone", "5", "6", "7", "8", "9"};
  std::vector<std::string> newText = {"1", "2", "3", "4", "5", "6", "seven", "8", "9"};
  for (const auto& s : oldText) in.oldLines.push_back(s);
  for (const auto& s : newText) in.newLines.push_back(s);
  for (std::size_t n = 0; n < newText.size(); ++n) in.newSources.push_back("T:" + std::to_string(n + 1));
  // Without the sources of the approved lines a removed line names none.
  EXPECT_EQ(unifiedDiff(in),
            "--- old\n+++ new\n"
            "@@ -2,9 +2,8 @@\n"
            " 2\n 3\n 4\n"
            "-gone\n"
            " 5\n 6\n"
            "-7\n"
            "+seven    \xE2\x86\x90 T:7\n"
            " 8\n 9\n");
  for (std::size_t n = 0; n < oldText.size(); ++n) in.oldSources.push_back(n == 7 ? "" : "A:" + std::to_string(n + 1));
  // A block now left out where the line went (the page end lines around
  // it count with it), and one that is output where it was.
  in.blocks.push_back({4, 4, 3, 5, false, "T:40 ##IF01=Y: answer 1 is empty, not \"Y\""});
  in.blocks.push_back({6, 7, 6, 7, true, "T:50 ##IF02=Y: answer 2 is \"Y\""});
  EXPECT_EQ(unifiedDiff(in),
            "--- old\n+++ new\n"
            "@@ -2,9 +2,8 @@\n"
            " 2\n 3\n 4\n"
            "-gone    \xE2\x86\x90 was A:5 when approved\n"
            "\\ not output now: T:40 ##IF01=Y: answer 1 is empty, not \"Y\"\n"
            " 5\n 6\n"
            "-7\n"
            "+seven    \xE2\x86\x90 T:7\n"
            " 8\n 9\n");
  // Lines come with a block now output, slid among equal lines.
  in.oldLines = {"a", "b", "c"};
  in.newLines = {"a", "b", "new", "b", "c"};
  in.newSources = {"T:1", "T:2", "T:3", "T:4", "T:5"};
  in.oldSources.clear();
  in.blocks = {{1, 3, 1, 3, true, "T:9 ##IF03=N: answer 3 is \"N\""}};
  EXPECT_EQ(unifiedDiff(in),
            "--- old\n+++ new\n"
            "@@ -1,3 +1,5 @@\n"
            " a\n b\n"
            "\\ output now: T:9 ##IF03=N: answer 3 is \"N\"\n"
            "+new    \xE2\x86\x90 T:3\n"
            "+b    \xE2\x86\x90 T:4\n"
            " c\n");
  in.newLines = in.oldLines;
  EXPECT_EQ(unifiedDiff(in), "");
  // A long line changed in place has the words that differ marked: in
  // reverse video on a terminal; a short one, or one that shares no word,
  // is shown as it is.
  const std::string head = "I appoint Thomas Marsh as executor of this will. ";
  struct Words {
    std::string from, to;
    bool colour;
    std::string removed, added;
  } words[] = {
      {head + "No bond shall be required.", head + "No surety bond shall be required.", false,
       head + "No bond shall be required.", head + "No {+surety+} bond shall be required."},
      {head + "No bond shall be required.", head + "No bond is needed.", false,
       head + "No bond [-shall be required.-]", head + "No bond {+is needed.+}"},
      {head + "No bond.", head + "No fee.", true, head + "No \x1b[7mbond.\x1b[27m",
       head + "No \x1b[7mfee.\x1b[27m"},
      {"Short and sweet.", "Short but sweet.", false, "Short and sweet.", "Short but sweet."},
      {std::string(45, 'a'), std::string(45, 'b'), false, std::string(45, 'a'), std::string(45, 'b')},
  };
  for (const Words& w : words) {
    SCOPED_TRACE(w.to);
    DiffInput d;
    d.oldLabel = "old";
    d.newLabel = "new";
    d.oldLines = {w.from};
    d.newLines = {w.to};
    d.colour = w.colour;
    EXPECT_EQ(unifiedDiff(d), "--- old\n+++ new\n@@ -1 +1 @@\n-" + w.removed + "\n+" + w.added + "\n");
  }
  // The same lines in other bytes.
  EXPECT_EQ(lineEndDifference("a\r\nb\r\n", "a\r\nb\n"),
            "  line 2: line end CR LF in the approved output, LF now\n");
  EXPECT_EQ(lineEndDifference("a\nb\n", "a\r\nb\n"),
            "  line 1: line end LF in the approved output, CR LF now\n");
  EXPECT_EQ(lineEndDifference("a\nb", "a\nb\r\n"),
            "  line 2: line end none in the approved output, CR LF now\n");
  EXPECT_EQ(lineEndDifference("a\n", "a\n"), "");
}

}  // namespace
}  // namespace willasm::zeptool
