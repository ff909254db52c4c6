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
    std::unique_ptr<PdfRenderer> r = makePdfRenderer(pdf, paper);
    std::size_t from = 0;
    for (std::size_t at : sheetsAt) {
      r->feed(stream.substr(from, at - from));
      r->nextSheet();
      from = at;
    }
    r->feed(stream.substr(from));
    r->finish();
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
  std::vector<Movement> cases = {
      {"a sheet longer than Letter's 66 lines is still one page", lines(72, "L"), Paper::Letter,
       {}, {{}}},
      {"and so on A4, however long", lines(120, "L"), Paper::A4, {}, {{}}},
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
  for (int i = 1; i <= 72; ++i) cases[0].pages[0].push_back("L" + std::to_string(i));
  for (int i = 1; i <= 120; ++i) cases[1].pages[0].push_back("L" + std::to_string(i));
  for (const Movement& c : cases) {
    test::PdfReadback back = test::readPdfBytes(render(c.stream, c.paper, c.sheetsAt));
    ASSERT_EQ(back.pages, static_cast<int>(c.pages.size())) << c.what;
    for (std::size_t p = 0; p < c.pages.size(); ++p)
      EXPECT_EQ(test::squeezed(back.text[p]), c.pages[p]) << c.what << ", page " << p + 1;
  }
}

// Where glyphs land, from pdftotext's word boxes: the first of each one-letter word.
struct Landing {
  double xMin, yMin, xMax, yMax;
};
std::map<std::string, Landing> landings(const std::string& pdf) {
  test::ScratchDir dir;
  dir.write("grid.pdf", pdf);
  std::string boxes =
      test::shellOutput("pdftotext -bbox " + test::shellQuoted(dir.path() + "/grid.pdf") + " -");
  std::regex word(
      "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" "
      "yMax=\"([-0-9.]+)\">(.)</word>");
  std::map<std::string, Landing> at;
  for (auto m = std::sregex_iterator(boxes.begin(), boxes.end(), word); m != std::sregex_iterator();
       ++m)
    at.emplace((*m)[5], Landing{std::stod((*m)[1]), std::stod((*m)[2]), std::stod((*m)[3]),
                                std::stod((*m)[4])});
  return at;
}

// A sheet that fits: 10 characters and 6 lines to the inch, its lines
// centred on the sheet and its 80 columns in the middle; the line end after
// a form feed starts no line.
TEST(PdfRenderer, SetsTenCharactersAndSixLinesToTheInchCentredOnTheSheet) {
  // Columns 3 and 78, lines 1 and 60: inside the margins of every paper.
  std::string stream =
      "\f\r\n  A" + std::string(74, ' ') + "B\r\n" + std::string(58, '\n') + "  C\r\n";
  for (Paper paper : {Paper::Letter, Paper::A4, Paper::Legal}) {
    PaperSize size = paperSize(paper);
    std::map<std::string, Landing> at = landings(render(stream, paper));
    ASSERT_EQ(at.size(), 3u);
    EXPECT_NEAR(at["B"].xMin - at["A"].xMin, 75 * 7.2, 0.1);
    EXPECT_NEAR(at["C"].yMin - at["A"].yMin, 59 * 12.0, 0.01);
    EXPECT_NEAR(at["A"].xMin, (size.widthPt - 576) / 2 + 2 * 7.2, 0.1);
    EXPECT_NEAR(at["A"].yMin + at["C"].yMax, size.heightPt, 0.01) << "centred";
  }
}

// Sheets that do not fit: set closer or narrower, each on its one page,
// every glyph box 18 pt inside every edge.
TEST(PdfRenderer, SetsASheetThatWouldReachTheMarginsCloserToKeepItInside) {
  struct Row {
    const char* what;
    std::string stream;
    Paper paper;
    int columns, lines;  // from A to B, from A to C
    double pitch;        // of the characters: 7.2 is 10 to the inch
    bool closer;         // than 6 lines to the inch
  };
  // The 80 glyph boxes between the margins of A4, and of Letter.
  const double a4Narrow = (595.2756 - 36) / 80.0034, letterNarrow = 576 / 80.0034;
  std::string full = "A" + std::string(78, ' ') + "B\r\n";
  std::string inner = "  A" + std::string(74, ' ') + "B\r\n";
  const Row rows[] = {
      {"72 lines on Letter", inner + std::string(70, '\n') + "  C\r\n", Paper::Letter, 75, 71, 7.2,
       true},
      {"72 lines on A4, columns 3 to 78", inner + std::string(70, '\n') + "  C\r\n", Paper::A4, 75,
       71, 7.2, true},
      {"columns 1 and 80 on A4", full + "C\r\n", Paper::A4, 79, 1, a4Narrow, false},
      {"column 80 on Letter, a hair over", full + "C\r\n", Paper::Letter, 79, 1, letterNarrow,
       false},
      {"200 lines across the sheet", full + std::string(198, '\n') + "C\r\n", Paper::Letter, 79,
       199, letterNarrow, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PaperSize size = paperSize(row.paper);
    std::string pdf = render(row.stream, row.paper);
    test::PdfReadback back = test::readPdfBytes(pdf);
    ASSERT_EQ(back.pages, 1);
    ASSERT_EQ(back.inkBoxes.size(), 1u);
    const test::PdfReadback::Box& ink = back.inkBoxes[0];
    EXPECT_GE(ink.xMin, 18 - 0.001);
    EXPECT_GE(ink.yMin, 18 - 0.001);
    EXPECT_LE(ink.xMax, size.widthPt - 18 + 0.001);
    EXPECT_LE(ink.yMax, size.heightPt - 18 + 0.001);
    std::map<std::string, Landing> at = landings(pdf);
    ASSERT_EQ(at.size(), 3u);
    double pitch = (at["B"].xMin - at["A"].xMin) / row.columns;
    double linePitch = (at["C"].yMin - at["A"].yMin) / row.lines;
    EXPECT_NEAR(pitch, row.pitch, 2e-3);
    if (row.closer) EXPECT_LT(linePitch, 12 - 1e-3);
    else EXPECT_NEAR(linePitch, 12, 1e-3);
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
    std::unique_ptr<PdfRenderer> r = makePdfRenderer(sink, Paper::Letter);
    r->feed("text\r\n\f\r\n");
    r->finish();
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
  {
    test::ScopedEnvironment paper("WILLASM_PAPER", "LEGAL");
    EXPECT_EQ(paperFromEnvironment(), Paper::Legal);
  }
  test::ScopedEnvironment paper("WILLASM_PAPER", nullptr);
  EXPECT_EQ(paperFromEnvironment(), Paper::Letter);
}

}  // namespace
}  // namespace willasm::platform
