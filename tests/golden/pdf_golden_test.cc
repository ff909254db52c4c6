// The golden printer cases run to a PDF port: the draft, continuous paper
// and single sheets. Read back from the PDF, each gives its pages, their
// size and, page by page, the text of the printer stream (which the golden
// case fixes byte for byte).
#include <gtest/gtest.h>

#include <vector>

#include "support/golden_inputs.h"
#include "output/output_streams.h"
#include "platform/printing/pdf_port.h"
#include "platform/printing/sheet_feed.h"
#include "run/run.h"
#include "support/fixtures.h"
#include "support/pdf_readback.h"

namespace willasm {
namespace {

// Keeps appended bytes in a string of the owner's.
class IntoString : public platform::WritableFile {
 public:
  explicit IntoString(std::string& to) : to_(to) {}
  void append(std::string_view data) override { to_.append(data); }
  void flush() override {}
  void close() override {}

 private:
  std::string& to_;
};

// Between the channel and the PDF port: keeps the printer stream and where
// in it each sheet was put in.
class Recording : public platform::SheetFedStream {
 public:
  Recording(std::unique_ptr<platform::WritableFile> port, std::string& stream,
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
    dynamic_cast<platform::SheetFedStream&>(*port_).nextSheet();
  }

 private:
  std::unique_ptr<platform::WritableFile> port_;
  std::string& stream_;
  std::vector<std::size_t>& sheets_;
};

// Ports that are always ready and print to a PDF in memory.
class PdfPorts : public platform::PrinterPorts {
 public:
  explicit PdfPorts(platform::Paper paper) : paper_(paper) {}
  int16 status(int) override { return 0; }
  std::unique_ptr<platform::WritableFile> open(int) override {
    auto port = platform::openPdfPort("LPT1", paper_,
                                      [this] { return std::make_unique<IntoString>(pdf); });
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
  platform::Paper paper;
  double widthPt, heightPt;
  // The first line of each page, blanks squeezed.
  std::vector<std::string> pageHeads;
};

TEST(PdfGolden, EachPrinterCaseReadsBackPageByPage) {
  const std::string kWill = "Will of Margaret Ann Doe";
  const std::string kWitnesses = "AFFIDAVIT OF SUBSCRIBING WITNESSES";
  const std::vector<Case> cases = {
      {"printer-draft", platform::Paper::Letter, 612, 792,
       {"** DRAFT/ Will of Margaret Ann Doe /VOID **", "** DRAFT/ Will of Margaret Ann Doe /VOID **"}},
      {"example-printer", platform::Paper::A4, 595.276, 841.89,
       {"INSTRUCTIONS FOR SIGNING YOUR WILL", "Will of Eleanor Ruth Marsh", "SELF-PROVING AFFIDAVIT",
        "Subscribed and sworn to before me by Eleanor Ruth Marsh,"}},
      {"printer-single-sheet", platform::Paper::Letter, 612, 792,
       {"INSTRUCTIONS FOR SIGNING YOUR WILL", kWill, kWill, kWitnesses, kWitnesses}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeSystem sys;
    test::placeGoldenInputs(c.name, sys.dir);
    for (int i = 0; i < 50; ++i) sys.keyboard.push('C');
    PdfPorts ports(c.paper);
    platform::Platform platform{sys.screen, sys.keyboard, sys.clock, sys.launcher,
                                sys.files,  ports,        sys.diagnostics};
    willasm::Run run(platform);
    ASSERT_EQ(run.main(), 0) << sys.diagnostics.str();
    ASSERT_EQ(ports.stream, test::goldenExpected(c.name, "printer.bin"));

    test::PdfReadback back = test::readPdfBytes(ports.pdf);
    EXPECT_EQ(back.pages, static_cast<int>(c.pageHeads.size()));
    EXPECT_NEAR(back.widthPt, c.widthPt, 0.01);
    EXPECT_NEAR(back.heightPt, c.heightPt, 0.01);
    std::vector<std::string> pages = pagesOf(ports.stream, ports.sheets);
    ASSERT_EQ(pages.size(), c.pageHeads.size());
    for (std::size_t p = 0; p < pages.size() && p < back.text.size(); ++p) {
      std::vector<std::string> read = test::squeezed(back.text[p]);
      EXPECT_EQ(read, test::squeezed(test::streamPageLines(pages[p]))) << "page " << p + 1;
      EXPECT_EQ(read.empty() ? "" : read[0], c.pageHeads[p]) << "page " << p + 1;
    }
  }
}

}  // namespace
}  // namespace willasm
