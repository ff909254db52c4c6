// The real printer ports attached to pdf:PATH and pdf:|command: always
// ready; the PDF reaches its file or command only with a close after
// something was printed, and an abandoned stream leaves nothing behind.
// How the PDF reaches its delivery: as it is made, or whole at the close.
#include "platform/printing/pdf_port.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/printing/printer.h"
#include "support/fixtures.h"
#include "support/pdf_readback.h"
#include "support/shell.h"

namespace willasm::platform {
namespace {

std::string listing(const test::ScratchDir& dir) {
  std::string out;
  for (const std::string& name : dir.names()) out += name + "\n";
  return out;
}

TEST(PdfPortTarget, IsAlwaysReadyAndDeliversOnlyAFinishedPdf) {
  test::ScratchDir dir;
  const std::string file = "pdf:" + dir.path() + "/will.pdf";
  const std::string command = "pdf:|cat > " + test::shellQuoted(dir.path() + "/piped.pdf");
  struct Row {
    std::string target, what;
    bool print, close;
    std::string left;  // the folder afterwards
  };
  const Row rows[] = {
      {file, "printed and closed", true, true, "will.pdf\n"},
      {file, "abandoned after printing", true, false, ""},
      {file, "closed with nothing printed", false, true, ""},
      {command, "printed and closed", true, true, "piped.pdf\n"},
      {command, "abandoned after printing", true, false, ""},
      {command, "closed with nothing printed", false, true, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.target + ": " + r.what);
    DevicePrinterPorts ports({r.target, "/dev/lp1", "/dev/lp2"});
    EXPECT_EQ(ports.status(0), 0);
    {
      std::unique_ptr<PrinterStream> stream = ports.open(0);
      if (r.print) {
        stream->append("sheet one\r\n");
        // Single sheets: the channel tells the port of the next sheet.
        stream->nextSheet();
        stream->append("sheet two\r\n");
        stream->flush();
      }
      if (r.close) stream->close();
    }
    EXPECT_EQ(listing(dir), r.left);
    if (r.left.empty()) continue;
    test::PdfReadback back = test::readPdf(dir.path() + "/" + r.left.substr(0, r.left.size() - 1));
    EXPECT_EQ(back.pages, 2);
    EXPECT_EQ(back.text.at(1), std::vector<std::string>{"sheet two"});
    test::shellOutput("rm -f " + test::shellQuoted(dir.path()) + "/*");
  }
}

// What a delivery was given, and whether it was closed.
struct Delivered {
  bool opened = false, closed = false;
  std::string bytes;
};

class RecordingDelivery : public PrinterStream {
 public:
  explicit RecordingDelivery(Delivered& d) : d_(d) { d_.opened = true; }
  void append(std::string_view data) override { d_.bytes.append(data); }
  void flush() override {}
  void close() override { d_.closed = true; }

 private:
  Delivered& d_;
};

TEST(PdfPortDelivery, StreamedTakesThePdfAsItIsMadeSpooledOnlyWholeWithTheClose) {
  // Enough pages that the PDF is far past what is held before a streamed
  // delivery opens.
  std::string page;
  for (int line = 0; line < 60; ++line) page += "A line of the will, as long as a line is.\r\n";
  page += "\f";
  const DateTime date{2026, 5, 4, 3, 2, 1};
  struct Row {
    PdfDelivery how;
    bool takenBeforeClose;
  };
  std::string pdfs[2];
  const Row rows[] = {{PdfDelivery::Streamed, true}, {PdfDelivery::Spooled, false}};
  for (std::size_t i = 0; i < 2; ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.takenBeforeClose ? "streamed" : "spooled");
    for (bool close : {true, false}) {
      Delivered d;
      {
        std::unique_ptr<PrinterStream> stream = openPdfPort(
            "LPT1", Paper::Letter, [&d] { return std::make_unique<RecordingDelivery>(d); },
            false, r.how);
        stream->setTitle("WILL", date);
        for (int n = 0; n < 300; ++n) stream->append(page);
        EXPECT_EQ(d.opened, r.takenBeforeClose);
        EXPECT_EQ(!d.bytes.empty(), r.takenBeforeClose);
        if (close) stream->close();
      }
      EXPECT_EQ(d.closed, close);
      if (!close) continue;
      EXPECT_EQ(d.bytes.compare(0, 5, "%PDF-"), 0);
      EXPECT_NE(d.bytes.find("/Count 300"), std::string::npos);
      EXPECT_EQ(d.bytes.compare(d.bytes.size() - 6, 6, "%%EOF\n"), 0);
      pdfs[i] = d.bytes;
    }
  }
  EXPECT_EQ(pdfs[0], pdfs[1]);
}

}  // namespace
}  // namespace willasm::platform
