// The golden printer cases run to a PDF port: the draft, continuous paper
// and single sheets. Read back from the PDF, each gives its pages, their
// size and, page by page, the text of the printer stream (which the golden
// case fixes byte for byte).
#include <gtest/gtest.h>

#include <vector>

#include "support/golden_inputs.h"
#include "output/output_streams.h"
#include "platform/files/files.h"
#include "platform/printing/printer_stream.h"
#include "platform/printing/pdf_port.h"
#include "run/run.h"
#include "support/fixtures.h"
#include "support/pdf_readback.h"

namespace willasm {
namespace {

// Between the channel and the PDF port: keeps the printer stream and where
// in it each sheet was put in.
class Recording : public platform::PrinterStream {
 public:
  Recording(std::unique_ptr<platform::PrinterStream> port, std::string& stream,
            std::vector<std::size_t>& sheets)
      : port_(std::move(port)), stream_(stream), sheets_(sheets) {}
  void append(std::string_view data) override {
    stream_.append(data);
    port_->append(data);
  }
  void flush() override { port_->flush(); }
  void close() override { port_->close(); }
  void nextSheet() override {
    sheets_.push_back(stream_.size());
    port_->nextSheet();
  }
  bool sheetsFedByHand() const override { return port_->sheetsFedByHand(); }
  void setTitle(const std::string& title, const platform::DateTime& date) override {
    port_->setTitle(title, date);
  }
  void beginDocument(const std::string& entry) override { port_->beginDocument(entry); }

 private:
  std::unique_ptr<platform::PrinterStream> port_;
  std::string& stream_;
  std::vector<std::size_t>& sheets_;
};

// Ports that are always ready and print to a PDF in memory.
class PdfPorts : public platform::PrinterPorts {
 public:
  explicit PdfPorts(platform::Paper paper) : paper_(paper) {}
  int16 status(int) override { return 0; }
  std::unique_ptr<platform::PrinterStream> open(int) override {
    auto port = platform::openPdfPort("LPT1", paper_, [this] {
      return std::make_unique<platform::PlainPrinterStream>(
          std::make_unique<platform::AppendingStream>(pdf));
    });
    return std::make_unique<Recording>(std::move(port), stream, sheets);
  }
  std::string pdf, stream;
  std::vector<std::size_t> sheets;

 private:
  platform::Paper paper_;
};

// The stream's pages: split at its form feeds and at the sheets put in.
std::vector<std::string> pagesOf(const std::string& stream, const std::vector<std::size_t>& sheets) {
  std::vector<std::string> pages(1);
  for (std::size_t i = 0; i < stream.size(); ++i) {
    for (std::size_t at : sheets)
      if (at == i && !pages.back().empty()) pages.emplace_back();
    if (stream[i] == '\f') pages.emplace_back();
    else pages.back() += stream[i];
  }
  while (!pages.empty() && test::squeezed(test::streamPageLines(pages.back())).empty())
    pages.pop_back();
  return pages;
}

struct Case {
  const char* name;
  // The first line of each page, blanks squeezed.
  std::vector<std::string> pageHeads;
};

struct Printed {
  std::string stream, pdf;
  std::vector<std::size_t> sheets;
};

// Runs the golden case in dir to a PDF on paper; C answers every prompt.
Printed printToPdf(test::FakeSystem& sys, platform::Paper paper) {
  for (int i = 0; i < 50; ++i) sys.keyboard.push('C');
  PdfPorts ports(paper);
  platform::Platform platform{sys.screen, sys.keyboard, sys.clock, sys.launcher,
                              sys.files,  ports,        sys.diagnostics};
  willasm::Run run(platform);
  EXPECT_EQ(run.main(), 0) << sys.diagnostics.str();
  return {ports.stream, ports.pdf, ports.sheets};
}

// Every glyph box of every page lies 18 pt inside every edge of the sheet.
void expectInsideTheMargins(const test::PdfReadback& back) {
  constexpr double kMargin = 18, kRounding = 0.001;
  ASSERT_EQ(back.inkBoxes.size(), static_cast<std::size_t>(back.pages));
  for (std::size_t p = 0; p < back.inkBoxes.size(); ++p) {
    const test::PdfReadback::Box& b = back.inkBoxes[p];
    SCOPED_TRACE("page " + std::to_string(p + 1));
    EXPECT_GE(b.xMin, kMargin - kRounding);
    EXPECT_GE(b.yMin, kMargin - kRounding);
    EXPECT_LE(b.xMax, back.widthPt - kMargin + kRounding);
    EXPECT_LE(b.yMax, back.heightPt - kMargin + kRounding);
  }
}

TEST(PdfGolden, EachPrinterCaseReadsBackPageByPageInsideTheMarginsOfLetterAndA4) {
  const std::string kWill = "Will of Margaret Ann Doe";
  const std::string kWitnesses = "AFFIDAVIT OF SUBSCRIBING WITNESSES";
  const std::vector<Case> cases = {
      {"printer-draft",
       {"** DRAFT/ Will of Margaret Ann Doe /VOID **", "** DRAFT/ Will of Margaret Ann Doe /VOID **"}},
      {"example-printer",
       {"INSTRUCTIONS FOR SIGNING YOUR WILL", "Will of Eleanor Ruth Marsh", "SELF-PROVING AFFIDAVIT",
        "Subscribed and sworn to before me by Eleanor Ruth Marsh,"}},
      {"printer-single-sheet",
       {"INSTRUCTIONS FOR SIGNING YOUR WILL", kWill, kWill, kWitnesses, kWitnesses}},
  };
  struct Sheet {
    platform::Paper paper;
    double widthPt, heightPt;
  };
  for (const Case& c : cases) {
    for (const Sheet& sheet : {Sheet{platform::Paper::Letter, 612, 792},
                               Sheet{platform::Paper::A4, 595.276, 841.89},
                               Sheet{platform::Paper::Legal, 612, 1008}}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(sheet.heightPt));
      test::FakeSystem sys;
      test::placeGoldenInputs(c.name, sys.dir);
      Printed printed = printToPdf(sys, sheet.paper);
      ASSERT_EQ(printed.stream, test::goldenExpected(c.name, "printer.bin"));

      test::PdfReadback back = test::readPdfBytes(printed.pdf);
      EXPECT_EQ(back.pages, static_cast<int>(c.pageHeads.size()));
      EXPECT_NEAR(back.widthPt, sheet.widthPt, 0.01);
      EXPECT_NEAR(back.heightPt, sheet.heightPt, 0.01);
      std::vector<std::string> pages = pagesOf(printed.stream, printed.sheets);
      ASSERT_EQ(pages.size(), c.pageHeads.size());
      for (std::size_t p = 0; p < pages.size() && p < back.text.size(); ++p) {
        std::vector<std::string> read = test::squeezed(back.text[p]);
        EXPECT_EQ(read, test::squeezed(test::streamPageLines(pages[p]))) << "page " << p + 1;
        EXPECT_EQ(read.empty() ? "" : read[0], c.pageHeads[p]) << "page " << p + 1;
      }
      expectInsideTheMargins(back);
    }
  }
}

TEST(PdfGolden, PagesLongerThanTheSheetAreOnePdfPageEach) {
  // 72 lines a page on Letter (66 lines at 6 per inch): each stream page is
  // one PDF page, set closer, and nothing follows the last form feed.
  test::FakeSystem sys;
  test::placeGoldenInputs("example-printer", sys.dir);
  sys.dir.write("DOCPAR.ZEP", test::docParams(72, 10, 75, 0, 0));
  Printed printed = printToPdf(sys, platform::Paper::Letter);
  std::vector<std::string> pages = pagesOf(printed.stream, printed.sheets);
  ASSERT_GE(pages.size(), 4u);
  EXPECT_GE(test::streamPageLines(pages[1]).size(), 70u) << "the will's first page is full";
  test::PdfReadback back = test::readPdfBytes(printed.pdf);
  EXPECT_EQ(back.pages, static_cast<int>(pages.size()));
  for (std::size_t p = 0; p < pages.size() && p < back.text.size(); ++p)
    EXPECT_EQ(test::squeezed(back.text[p]), test::squeezed(test::streamPageLines(pages[p])))
        << "page " << p + 1;
  expectInsideTheMargins(back);
}

TEST(PdfGolden, TheDocumentInformationAndOutlineNameTheWillAndItsDocuments) {
  test::FakeSystem sys;
  test::placeGoldenInputs("example-printer", sys.dir);
  Printed printed = printToPdf(sys, platform::Paper::A4);
  test::PdfReadback back = test::readPdfBytes(printed.pdf);
  EXPECT_EQ(back.title, "Will of Eleanor Ruth Marsh");
  EXPECT_EQ(back.creator, "willasm " WILLASM_VERSION);
  // The run's date (the fake clock's), in any time zone pdfinfo shows.
  EXPECT_NE(back.creationDate.find("Jun 15"), std::string::npos) << back.creationDate;
  EXPECT_NE(back.creationDate.find("2024"), std::string::npos) << back.creationDate;
  using Entry = std::pair<std::string, int>;
  EXPECT_EQ(back.outline, (std::vector<Entry>{{"Instructions", 1},
                                              {"Will of Eleanor Ruth Marsh", 2},
                                              {"Affidavit", 3},
                                              {"Certificate", 4}}));
}

// A draft's title and will entry carry the draft mark its pages carry.
TEST(PdfGolden, ADraftIsTitledAsADraft) {
  test::FakeSystem sys;
  test::placeGoldenInputs("printer-draft", sys.dir);
  Printed printed = printToPdf(sys, platform::Paper::A4);
  test::PdfReadback back = test::readPdfBytes(printed.pdf);
  const std::string kDraft = "** DRAFT/ Will of Margaret Ann Doe /VOID **";
  EXPECT_EQ(back.title, kDraft);
  ASSERT_FALSE(back.outline.empty());
  EXPECT_EQ(back.outline[0].first, kDraft);
}

}  // namespace
}  // namespace willasm
