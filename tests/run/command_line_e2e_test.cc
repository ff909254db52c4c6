// The real program's command line: --help and --version answer and touch
// nothing, anything else is refused before a file is opened, and no
// arguments is the run TALO starts. Neither loads the libraries of the PDF
// and print-service ports.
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

Ran run(const std::string& args, const std::string& env = "") {
  test::ScratchDir dir;
  dir.copyFrom(test::goldenDir("textfile-affform2"));
  dir.write("TALO", "#!/bin/sh\necho started > talo-ran\n");
  shellOutput("chmod 755 " + shellQuoted(dir.path() + "/TALO"));
  std::string before = shellOutput("ls -lA --time-style=full-iso " + shellQuoted(dir.path()));
  test::ScratchDir outputs;
  Ran r;
  r.status = std::stoi(shellOutput("cd " + shellQuoted(dir.path()) + " && " + env + " " +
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

// The libraries of the PDF port and the print service's, and the package's
// modules that bring them.
const char* const kPrintingLibraries[] = {"libcairo",   "libfontconfig", "libfreetype",
                                          "libcups",    "libgnutls",     "willasm-pdf",
                                          "willasm-print-service"};

// LD_DEBUG_OUTPUT for a report into logs, and the libraries it names.
std::string reportInto(const test::ScratchDir& logs) {
  return "LD_DEBUG=files LD_DEBUG_OUTPUT=" + shellQuoted(logs.path() + "/ld");
}
std::string loaderReport(const test::ScratchDir& logs) {
  return shellOutput("cat " + shellQuoted(logs.path()) + "/ld.* | grep 'file='");
}

// What the dynamic loader reports loading (LD_DEBUG=files) for the program
// run with args, and for the TALO it starts (a shell, which loads none of
// these either).
std::string loadedBy(const std::string& args) {
  test::ScratchDir logs;
  Ran r = run(args, reportInto(logs));
  EXPECT_EQ(r.status, 0) << args << ": " << r.err;
  return loaderReport(logs);
}

TEST(CommandLine, NeitherVersionNorAWillTxtRunLoadsThePdfOrPrintServiceLibraries) {
  for (const char* args : {"--version", ""}) {
    std::string loaded = loadedBy(args);
    SCOPED_TRACE(std::string("args '") + args + "': " + loaded);
    // The report is there: the C++ library is loaded by every run.
    EXPECT_NE(loaded.find("libstdc++"), std::string::npos);
    for (const char* library : kPrintingLibraries)
      EXPECT_EQ(loaded.find(library), std::string::npos) << library;
  }
}

TEST(CommandLine, NorDoesTheTemplateToolsVersion) {
  test::ScratchDir logs;
  const std::string zeptool = std::string(WILLASM_BINARY_DIR) + "/tools/zeptool/zeptool";
  shellOutput(reportInto(logs) + " " + shellQuoted(zeptool) + " --version >/dev/null");
  std::string loaded = loaderReport(logs);
  EXPECT_NE(loaded.find("libstdc++"), std::string::npos) << loaded;
  for (const char* library : kPrintingLibraries)
    EXPECT_EQ(loaded.find(library), std::string::npos) << library << ": " << loaded;
}

}  // namespace
}  // namespace willasm
