// The real program printing the example case through a PDF port: to a file
// (complete, under its name only, nothing else left in the folder), on A4,
// to a print command, to a command that fails, and a run that fails after
// its first pages, which leaves no PDF.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/golden_inputs.h"
#include "support/fixtures.h"
#include "support/pdf_readback.h"
#include "support/shell.h"

namespace willasm {
namespace {

using test::shellOutput;
using test::shellQuoted;


// The example case to the printer (all documents, continuous paper) with a
// TALO that leaves a mark; the PDFs go to out/.
struct PrinterCase {
  test::ScratchDir dir, logs;
  PrinterCase() {
    test::placeGoldenInputs("example-printer", dir);
    dir.write("TALO", "#!/bin/sh\necho started > talo-ran\n");
    shellOutput("chmod 755 " + shellQuoted(dir.path() + "/TALO") + " && mkdir " +
                shellQuoted(dir.path() + "/out"));
  }
  // Runs the program with the environment settings env; its exit status.
  int run(const std::string& env) {
    return std::stoi(shellOutput("cd " + shellQuoted(dir.path()) + " && env " + env + " " +
                                 shellQuoted(test::kProgram) + " </dev/null >/dev/null 2>" +
                                 shellQuoted(logs.path() + "/err") + "; echo $?"));
  }
  std::string err() const { return logs.read("err"); }
  std::string out() const { return shellOutput("ls -A " + shellQuoted(dir.path() + "/out")); }
};

TEST(PdfPort, PrintsTheExampleToAPdfFile) {
  struct Row {
    std::string env;
    double heightPt;
  };
  for (const Row& row : std::vector<Row>{{"WILLASM_LPT1=pdf:out/will.pdf", 792},
                                         {"WILLASM_PAPER=a4 WILLASM_LPT1=pdf:out/will.pdf", 841.89}}) {
    PrinterCase c;
    ASSERT_EQ(c.run(row.env), 0) << row.env << ": " << c.err();
    EXPECT_TRUE(c.dir.exists("talo-ran"));
    EXPECT_EQ(c.out(), "will.pdf\n") << row.env;
    test::PdfReadback back = test::readPdf(c.dir.path() + "/out/will.pdf");
    EXPECT_EQ(back.pages, 4) << row.env;
    EXPECT_NEAR(back.heightPt, row.heightPt, 0.01) << row.env;
    ASSERT_GE(back.text.size(), 2u);
    EXPECT_EQ(test::squeezed(back.text[1]).at(0), "Will of Eleanor Ruth Marsh") << row.env;
  }
}

TEST(PdfPort, HandsTheFinishedPdfToACommand) {
  PrinterCase c;
  ASSERT_EQ(c.run(shellQuoted("WILLASM_LPT1=pdf:|cat > out/piped.pdf")), 0) << c.err();
  EXPECT_EQ(c.out(), "piped.pdf\n");
  EXPECT_EQ(test::readPdf(c.dir.path() + "/out/piped.pdf").pages, 4);
  // A command that fails is the printer unavailable, as for any print command.
  PrinterCase failing;
  EXPECT_EQ(failing.run(shellQuoted("WILLASM_LPT1=pdf:|cat > /dev/null; echo no queue >&2; exit 3")),
            68);
  EXPECT_NE(failing.err().find("exit status 3"), std::string::npos) << failing.err();
  EXPECT_NE(failing.err().find("no queue"), std::string::npos) << failing.err();
  EXPECT_FALSE(failing.dir.exists("talo-ran"));
}

TEST(PdfPort, TakesItsPathAsWrittenAndLeavesAFileOfAnotherCaseAlone) {
  PrinterCase c;
  c.dir.write("out/REPORT.PDF", "kept");
  ASSERT_EQ(c.run("WILLASM_LPT1=pdf:out/report.pdf"), 0) << c.err();
  EXPECT_EQ(c.out(), "REPORT.PDF\nreport.pdf\n");
  EXPECT_EQ(c.dir.read("out/REPORT.PDF"), "kept");
  EXPECT_EQ(test::readPdf(c.dir.path() + "/out/report.pdf").pages, 4);
}

TEST(PdfPort, AFileAsksForNoSheetsAndStillGivesEachItsPage) {
  // Single sheets and no key to answer a prompt with (input is /dev/null):
  // a PDF file needs none, the five sheets are its five pages.
  PrinterCase c;
  test::placeGoldenInputs("printer-single-sheet", c.dir);
  ASSERT_EQ(c.run("WILLASM_LPT1=pdf:out/sheets.pdf"), 0) << c.err();
  EXPECT_TRUE(c.dir.exists("talo-ran"));
  EXPECT_EQ(test::readPdf(c.dir.path() + "/out/sheets.pdf").pages, 5);
}

TEST(PdfPort, AFailedRunLeavesNoPdf) {
  // The last affidavit's template is missing: error 53 after the first
  // documents were printed.
  PrinterCase c;
  shellOutput("rm " + shellQuoted(c.dir.path() + "/AFF0.ZEP"));
  EXPECT_EQ(c.run("WILLASM_LPT1=pdf:out/will.pdf"), 53) << c.err();
  EXPECT_EQ(c.out(), "");
  PrinterCase piped;
  shellOutput("rm " + shellQuoted(piped.dir.path() + "/AFF0.ZEP"));
  EXPECT_EQ(piped.run(shellQuoted("WILLASM_LPT1=pdf:|cat > out/piped.pdf")), 53) << piped.err();
  EXPECT_EQ(piped.out(), "");
}

}  // namespace
}  // namespace willasm
