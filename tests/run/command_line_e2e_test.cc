// The real program's command line: --help and --version answer and touch
// nothing, anything else is refused before a file is opened, and no
// arguments is the run TALO starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/shell.h"

namespace willasm {
namespace {

using test::shellOutput;
using test::shellQuoted;


struct Invocation {
  std::string args;
  int status;
  std::string out;  // found in standard output ("" for none at all)
  std::string err;  // found in standard error ("" for none at all)
};

// Runs the program in a folder that holds a whole Will.TXT case and a TALO
// that leaves a mark; returns its status, output and error output.
struct Ran {
  int status;
  std::string out, err, folder;
};

Ran run(const std::string& args) {
  test::ScratchDir dir;
  dir.copyFrom(test::goldenDir("textfile-affform2"));
  dir.write("TALO", "#!/bin/sh\necho started > talo-ran\n");
  shellOutput("chmod 755 " + shellQuoted(dir.path() + "/TALO"));
  std::string before = shellOutput("ls -lA --time-style=full-iso " + shellQuoted(dir.path()));
  test::ScratchDir outputs;
  Ran r;
  r.status = std::stoi(shellOutput("cd " + shellQuoted(dir.path()) + " && " +
                                   shellQuoted(test::kProgram) + " " + args + " </dev/null >" +
                                   shellQuoted(outputs.path() + "/out") + " 2>" +
                                   shellQuoted(outputs.path() + "/err") + "; echo $?"));
  r.out = outputs.read("out");
  r.err = outputs.read("err");
  r.folder = before == shellOutput("ls -lA --time-style=full-iso " + shellQuoted(dir.path()))
                 ? "unchanged"
                 : shellOutput("ls " + shellQuoted(dir.path()));
  return r;
}

TEST(CommandLine, AnswersHelpAndVersionAndRefusesAnythingElse) {
  const std::vector<Invocation> cases = {
      {"--help", 0, "usage: willasm [--help | --version]", ""},
      {"--version", 0, "willasm 1.", ""},
      {"--hlep", 2, "", "usage: willasm [--help | --version]"},
      {"-h", 2, "", "usage: willasm"},
      {"WillData.ZEP", 2, "", "unexpected argument 'WillData.ZEP'"},
      {"--help --version", 2, "", "usage: willasm"},
      {"''", 2, "", "usage: willasm"},
  };
  for (const Invocation& c : cases) {
    Ran r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.folder, "unchanged") << c.args;
    if (c.out.empty()) EXPECT_EQ(r.out, "") << c.args;
    else EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args << ": " << r.out;
    if (c.err.empty()) EXPECT_EQ(r.err, "") << c.args;
    else EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }
}

TEST(CommandLine, NoArgumentsRunsTheCase) {
  Ran r = run("");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.folder.find("Will.TXT"), std::string::npos) << r.folder;
  EXPECT_NE(r.folder.find("talo-ran"), std::string::npos) << r.folder;
}

}  // namespace
}  // namespace willasm
