// Whole cases run end to end on the fake platform and compared byte for
// byte with their expected output: Will.TXT, the printer stream or the
// screen document, and a summary of what the run showed (documents,
// progress bar lengths, sheet prompts).
#include <gtest/gtest.h>

#include <sstream>

#include "output/targets.h"
#include "run/run.h"
#include "support/fixtures.h"

namespace willasm {
namespace {

std::string caseDir(const std::string& name) {
  return std::string(WILLASM_SOURCE_DIR) + "/tests/golden/" + name;
}

// The summary in the layout of expected/result.json (one-blank indent).
std::string summary(const Run& run, const platform::FakeScreen& screen) {
  std::ostringstream out;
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
    if (run.state().documentSelected[d] > 0) documents.push_back("  " + std::to_string(d));
  const auto& writes = screen.writes();
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const auto& w = writes[i];
    if (w.row == 7 && w.column == 11) progress.push_back("  " + std::to_string(w.text.size()));
    if (w.row == 15 && w.column == 7 && i + 1 < writes.size()) {
      // A prompt: its two lines, then whether "Printing..." came before the
      // next prompt.
      bool printing = false;
      for (std::size_t j = i + 2; j < writes.size(); ++j) {
        if (writes[j].row == 15 && writes[j].column == 7) break;
        if (writes[j].row == 18 && writes[j].column == 35 && writes[j].text == "Printing...")
          printing = true;
      }
      prompts.push_back("  [\n   \"" + w.text + "\",\n   \"" + writes[i + 1].text + "\",\n   " +
                        (printing ? "true" : "false") + "\n  ]");
    }
  }
  out << "{\n \"error\": null,\n \"bell\": " << (screen.bells() > 0 ? "true" : "false") << ",\n";
  list("documents", documents, false);
  list("progress", progress, false);
  list("prompts", prompts, false);
  out << " \"screenLineCount\": " << run.screenDocument().screenLineCount << ",\n";
  out << " \"textWidth\": " << run.caseData().textWidth << "\n}";
  return out.str();
}

class GoldenCase : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenCase, ReproducesExpectedOutputExactly) {
  test::FakeSystem sys;
  sys.dir.copyFrom(caseDir(GetParam()));
  for (int i = 0; i < 50; ++i) sys.keyboard.push('C');
  willasm::Run run(sys.platform);
  ASSERT_EQ(run.main(), 0) << sys.diagnostics.str();
  EXPECT_EQ(sys.launcher.starts(), 1);

  std::string expectedDir = caseDir(GetParam()) + "/expected/";
  const CaseData& c = run.caseData();
  if (c.targetIs(OutputTarget::TextFile)) {
    EXPECT_EQ(sys.dir.read("Will.TXT"), test::sourceFile("tests/golden/" + GetParam() + "/expected/Will.TXT"));
  } else if (c.targetIs(OutputTarget::Printer)) {
    EXPECT_EQ(sys.printers.written(selectedPort(c.printerPort)),
              test::sourceFile("tests/golden/" + GetParam() + "/expected/printer.bin"));
  } else {
    std::string doc;
    for (int n = 1; n <= run.screenDocument().screenLineCount; ++n)
      doc += run.screenDocument().line(n) + "\n";
    EXPECT_EQ(doc, test::sourceFile("tests/golden/" + GetParam() + "/expected/screen.txt"));
  }
  std::string expected = test::sourceFile("tests/golden/" + GetParam() + "/expected/result.json");
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
  EXPECT_EQ(summary(run, sys.screen), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenCase,
                         ::testing::Values("printer-draft", "printer-single-sheet",
                                           "screen-will-pages", "textfile-affform2"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace willasm
