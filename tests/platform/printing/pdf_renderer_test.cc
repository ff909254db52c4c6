// The PDF renderer, read back as a reader would: pages, where a line lands,
// and the glyph of every byte of the PC character set.
#include "platform/printing/pdf_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "support/fixtures.h"
#include "support/pdf_readback.h"
#include "support/shell.h"

namespace willasm::platform {
namespace {

std::string render(const std::string& stream, Paper paper = Paper::Letter,
                   const std::vector<std::size_t>& sheetsAt = {}) {
  MemoryFile pdf;
  {
    PdfRenderer r(pdf, paper);
    std::size_t from = 0;
    for (std::size_t at : sheetsAt) {
      r.feed(stream.substr(from, at - from));
      r.nextSheet();
      from = at;
    }
    r.feed(stream.substr(from));
    r.finish();
  }
  return pdf.contents();
}

std::string lines(int n, const std::string& text) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += text + std::to_string(i) + "\r\n";
  return s;
}

struct Movement {
  const char* what;
  std::string stream;
  Paper paper;
  std::vector<std::size_t> sheetsAt;
  std::vector<std::vector<std::string>> pages;  // squeezed text per page
};

TEST(PdfRenderer, MovesThePrintPositionAsAPrinterDoes) {
  std::string letterFull = lines(66, "L");
  std::vector<Movement> cases = {
      {"a line past line 66 of Letter goes on to the next sheet", lines(67, "L"), Paper::Letter,
       {}, {{}, {"L67"}}},
      {"A4 holds 70 lines", lines(71, "L"), Paper::A4, {}, {{}, {"L71"}}},
      {"a form feed starts a new page; form feeds on an unused sheet add none",
       "one\r\n\f\r\n\f\ftwo\r\n\f\r\n", Paper::Letter, {}, {{"one"}, {"two"}}},
      {"CR returns to column 1", "abc\r          XY\r\n", Paper::Letter, {}, {{"abc XY"}}},
      {"other control bytes are neither drawn nor move", std::string("a\x07\x08\tb\x1b\x00z\r\n", 10),
       Paper::Letter, {}, {{"abz"}}},
      {"past column 80 nothing is drawn", std::string(80, 'x') + "OVER\r\n", Paper::Letter, {},
       {{std::string(80, 'x')}}},
      {"each sheet put in by hand is a new page; one left unused is none",
       "first\r\nsecond\r\n", Paper::Letter, {7, 15, 15}, {{"first"}, {"second"}}},
      {"blanks alone use a sheet", "a\f   \r\n", Paper::Letter, {}, {{"a"}, {}}},
  };
  // The first page of the overflow cases holds lines 1..66 (70).
  for (int i = 1; i <= 66; ++i) cases[0].pages[0].push_back("L" + std::to_string(i));
  for (int i = 1; i <= 70; ++i) cases[1].pages[0].push_back("L" + std::to_string(i));
  for (const Movement& c : cases) {
    test::PdfReadback back = test::readPdfBytes(render(c.stream, c.paper, c.sheetsAt));
    ASSERT_EQ(back.pages, static_cast<int>(c.pages.size())) << c.what;
    for (std::size_t p = 0; p < c.pages.size(); ++p)
      EXPECT_EQ(test::squeezed(back.text[p]), c.pages[p]) << c.what << ", page " << p + 1;
  }
}

// Where the corners of the 80x66 grid land, from pdftotext's word boxes.
TEST(PdfRenderer, SetsTenCharactersAndSixLinesToTheInch) {
  std::string stream = "A" + std::string(78, ' ') + "B\r\n" + std::string(64, '\n') + "C\r\n";
  for (Paper paper : {Paper::Letter, Paper::A4}) {
    test::ScratchDir dir;
    dir.write("grid.pdf", render(stream, paper));
    std::string boxes = test::shellOutput("pdftotext -bbox " + test::shellQuoted(dir.path() + "/grid.pdf") + " -");
    std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">(.)</word>");
    std::map<std::string, std::pair<double, double>> at;  // left, baseline-ish bottom
    for (auto m = std::sregex_iterator(boxes.begin(), boxes.end(), word); m != std::sregex_iterator(); ++m)
      at[(*m)[4]] = {std::stod((*m)[1]), std::stod((*m)[3])};
    ASSERT_EQ(at.size(), 3u) << boxes;
    EXPECT_NEAR(at["B"].first - at["A"].first, 79 * 7.2, 0.1);
    EXPECT_NEAR(at["C"].second - at["A"].second, 65 * 12.0, 0.1);
    // The 80 columns sit in the middle of the sheet, line 1 at its top.
    double width = paperSize(paper).widthPt;
    EXPECT_NEAR(at["A"].first, (width - 576) / 2, 1.0);
    EXPECT_LT(at["A"].second, 14.0);
  }
}

TEST(PdfRenderer, DrawsEveryByteAsItsPcGlyphInTheEmbeddedFont) {
  // Bytes 33..254 in rows of 32, then a name with accents and a box.
  std::string stream, expected;
  for (int byte = 33; byte <= 254; ++byte) {
    stream += static_cast<char>(byte);
    if ((byte - 32) % 32 == 0 || byte == 254) stream += "\r\n";
  }
  stream += "Jos\x82 M\x81ller \xc9\xcd\xcd\xbb\r\n";
  test::ScratchDir dir;
  dir.write("glyphs.pdf", render(stream));
  std::string path = test::shellQuoted(dir.path() + "/glyphs.pdf");
  test::PdfReadback back = test::readPdf(dir.path() + "/glyphs.pdf");
  ASSERT_EQ(back.pages, 1);
  EXPECT_EQ(test::squeezed(back.text[0]), test::squeezed(test::streamPageLines(stream)));
  EXPECT_EQ(back.text[0].back(), "José Müller ╔══╗");
  // Only the one font (cairo writes it as two subsets), embedded, with its
  // text mapping; no glyph fell back to another font.
  std::istringstream fonts(test::shellOutput("pdffonts " + path));
  std::string line;
  int listed = 0;
  for (int n = 1; std::getline(fonts, line); ++n) {
    if (n <= 2 || line.empty()) continue;
    ++listed;
    EXPECT_TRUE(std::regex_search(line, std::regex("^[A-Z]{6}\\+DejaVuSansMono .* yes +yes +yes ")))
        << line;
  }
  EXPECT_GE(listed, 1);
}

TEST(PdfRenderer, AFailingSinkIsRaised) {
  class Refusing : public WritableFile {
   public:
    void append(std::string_view) override { raiseError(kErrDiskFull, "out.pdf", "disk full"); }
    void flush() override {}
    void close() override {}
  } sink;
  RunError e = test::failureOf([&] {
    PdfRenderer r(sink, Paper::Letter);
    r.feed("text\r\n\f\r\n");
    r.finish();
  });
  EXPECT_EQ(e.number(), kErrDiskFull);
}

TEST(PdfRenderer, PaperComesFromTheEnvironment) {
  {
    test::ScopedEnvironment paper("WILLASM_PAPER", "A4");
    EXPECT_EQ(paperFromEnvironment(), Paper::A4);
  }
  {
    test::ScopedEnvironment paper("WILLASM_PAPER", "letter");
    EXPECT_EQ(paperFromEnvironment(), Paper::Letter);
  }
  test::ScopedEnvironment paper("WILLASM_PAPER", nullptr);
  EXPECT_EQ(paperFromEnvironment(), Paper::Letter);
}

}  // namespace
}  // namespace willasm::platform
