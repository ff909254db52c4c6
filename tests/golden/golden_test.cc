// Whole cases run end to end on the fake platform and compared byte for
// byte with their expected output: Will.TXT, the printer stream or the
// screen document, and a summary of what the run showed (documents,
// progress bar lengths, sheet prompts).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "output/output_streams.h"
#include "run/run.h"
#include "support/golden_inputs.h"
#include "support/fixtures.h"

namespace willasm {
namespace {

// The summary in the layout of expected/result.json (one-blank indent).
std::string summary(const Run& run, const platform::FakeScreen& screen) {
  std::ostringstream out;
  // Each item arrives already indented and formatted as JSON, so the lambda only places commas:
  // after every item but the last, and after the closing bracket unless this is the last list. An
  // empty list stays on one line as [].
  auto list = [&](const std::string& key, const std::vector<std::string>& items, bool last) {
    out << " \"" << key << "\": [";
    if (items.empty()) {
      out << "]";
    } else {
      out << "\n";
      for (std::size_t i = 0; i < items.size(); ++i)
        out << items[i] << (i + 1 < items.size() ? ",\n" : "\n");
      out << " ]";
    }
    out << (last ? "\n" : ",\n");
  };
  std::vector<std::string> documents, progress, prompts;
  for (int d = 0; d < kDocumentCount; ++d)
    if (run.state().documentSelected[d]) documents.push_back("  " + std::to_string(d));
  const auto& writes = screen.writes();
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const auto& w = writes[i];
    // The length of the text written at this spot is what gets recorded, one entry per write, so
    // the list shows how the bar grew.
    if (w.row == 7 && w.column == 11) progress.push_back("  " + std::to_string(w.text.size()));
    // The prompt's second line is taken to be the very next write, so a prompt that is the last
    // write of all is left out.
    if (w.row == 15 && w.column == 7 && i + 1 < writes.size()) {
      // A prompt: its two lines, then whether "Printing..." came before the
      // next prompt.
      bool printing = false;
      // The search starts after the prompt's two lines and stops at the next prompt, so
      // "Printing..." is credited to the prompt it directly follows.
      for (std::size_t j = i + 2; j < writes.size(); ++j) {
        if (writes[j].row == 15 && writes[j].column == 7) break;
        if (writes[j].row == 18 && writes[j].column == 35 && writes[j].text == "Printing...")
          printing = true;
      }
      prompts.push_back("  [\n   \"" + w.text + "\",\n   \"" + writes[i + 1].text + "\",\n   " +
                        (printing ? "true" : "false") + "\n  ]");
    }
  }
  // The error can be a fixed null because the test asserts that the run returned 0 before it asks
  // for a summary.
  out << "{\n \"error\": null,\n \"bell\": " << (screen.bells() > 0 ? "true" : "false") << ",\n";
  list("documents", documents, false);
  list("progress", progress, false);
  list("prompts", prompts, false);
  out << " \"screenLineCount\": " << run.screenDocument().screenLineCount << ",\n";
  // No line end follows the closing brace; compareWithExpected strips those of the expected file
  // to match.
  out << " \"textWidth\": " << run.caseData().textWidth << "\n}";
  return out.str();
}

// Compares with the expected file; with WILLASM_UPDATE_GOLDEN=1 in the
// environment the expected file of an example case is written instead.
void compareWithExpected(const std::string& name, const std::string& file,
                         const std::string& actual) {
  std::string path = "tests/golden/" + name + "/expected/" + file;
  const char* update = std::getenv("WILLASM_UPDATE_GOLDEN");
  // Both the variable and the case's "example" marker are needed. A case without the marker is
  // still compared in an update run, so its expected files stay as they are.
  if (update && std::string(update) == "1" && test::fileExists(test::goldenDir(name) + "/example")) {
    test::writeFile(std::string(WILLASM_SOURCE_DIR) + "/" + path, actual);
    return;
  }
  std::string expected = test::sourceFile(path);
  if (file == "result.json")
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r'))
      expected.pop_back();
  EXPECT_EQ(actual, expected) << path;
}

class GoldenCase : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenCase, ReproducesExpectedOutputExactly) {
  test::FakeSystem sys;
  test::placeGoldenInputs(GetParam(), sys.dir);
  // The keys are queued before the run starts, so that prompts find their answer waiting.
  for (int i = 0; i < 50; ++i) sys.keyboard.push('C');
  willasm::Run run(sys.platform);
  // A failed run stops the test here, before partial output is compared or, in an update run,
  // written as the expected file.
  ASSERT_EQ(run.main(), 0) << sys.diagnostics.str();
  EXPECT_EQ(sys.launcher.starts(), 1);

  const CaseData& c = run.caseData();
  // The target is read back from the case data after the run, so the inputs of the case decide
  // which of the three files is compared.
  if (c.targetIs(OutputTarget::TextFile)) {
    compareWithExpected(GetParam(), "Will.TXT", sys.dir.read("Will.TXT"));
  } else if (c.targetIs(OutputTarget::Printer)) {
    compareWithExpected(GetParam(), "printer.bin", sys.printers.written(selectedPort(c.printerPort)));
  } else {
    std::string doc;
    // Screen lines are numbered from 1, so the count itself is a valid index.
    for (int n = 1; n <= run.screenDocument().screenLineCount; ++n)
      doc += run.screenDocument().line(n) + "\n";
    compareWithExpected(GetParam(), "screen.txt", doc);
  }
  compareWithExpected(GetParam(), "result.json", summary(run, sys.screen));
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenCase,
                         ::testing::Values("printer-draft", "printer-single-sheet",
                                           "screen-will-pages", "textfile-affform2",
                                           "example-textfile", "example-printer",
                                           "example-screen"),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "printer-draft" becomes "printer_draft".
                           std::string n = info.param;
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace willasm
