// The lines left on standard error: control bytes shown, long lines cut.
#include "platform/diagnostic_lines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

namespace willasm::platform {
namespace {

std::string escape(unsigned c) {
  static const char kHex[] = "0123456789abcdef";
  return std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
}

TEST(DiagnosticLines, EveryControlByteIsShownAsAnEscape) {
  std::string text = "DOCPAR.ZEP: ", expected = text;
  for (unsigned c = 0; c < 32; ++c) {
    text.push_back(static_cast<char>(c));
    expected += escape(c);
  }
  for (unsigned c = 127; c < 160; ++c) {
    text.push_back(static_cast<char>(c));
    expected += escape(c);
  }
  std::string shown = visibleControls(text);
  EXPECT_EQ(shown, expected);
  for (char c : shown) {
    auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b >= 32 && b < 127) << "byte " << static_cast<int>(b) << " left as it is";
  }
}

TEST(DiagnosticLines, PrintableTextAndUtf8NamesStayAsTheyAre) {
  struct {
    const char *in, *out;
  } cases[] = {
      {"WILL.ZEP: line 3: \"IF07=Y\"", "WILL.ZEP: line 3: \"IF07=Y\""},
      // Cyrillic and the euro sign hold bytes 128-159 inside their sequences.
      {"\xd0\x92\xd0\xb8\xd0\xbb\xd0\xbb \xe2\x82\xac", "\xd0\x92\xd0\xb8\xd0\xbb\xd0\xbb \xe2\x82\xac"},
      // The C1 codes written in UTF-8 act on a terminal as well.
      {"a\xc2\x9b" "2J", "a\\xc2\\x9b2J"},
      // Bytes 160-255 of the PC character set, and a sequence cut short.
      {"M\xfcller \xe2\x82", "M\xfcller \xe2\\x82"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(visibleControls(c.in), c.out) << c.in;
}

TEST(DiagnosticLines, LongLinesAreCutNeverInsideAnEscapeOrACharacter) {
  EXPECT_EQ(cutDiagnosticLines(std::string(300, 'a') + "\nb\n"), std::string(200, 'a') + "\nb\n");
  for (std::size_t before : {196u, 197u, 198u, 199u}) {
    std::string line = std::string(before, 'a') + "\\x1b" + std::string(50, 'a');
    std::string cut = cutDiagnosticLines(line);
    EXPECT_EQ(cut, before == 196 ? line.substr(0, 200) : std::string(before, 'a')) << before;
  }
  std::string wide = std::string(199, 'a') + "\xd0\x92" + "tail";
  EXPECT_EQ(cutDiagnosticLines(wide), std::string(199, 'a'));
}

TEST(DiagnosticLines, AStreamShowsEachLineVisibly) {
  std::ostringstream sink;
  {
    VisibleLinesBuf buf(sink.rdbuf());
    std::ostream err(&buf);
    err << "one \x1b[2J\n" << "two" << '\x07';
    err.flush();
    err << "\n";
  }
  EXPECT_EQ(sink.str(), "one \\x1b[2J\ntwo\\x07\n");
}

}  // namespace
}  // namespace willasm::platform
