// The real printer ports attached to pdf:PATH and pdf:|command: always
// ready; the PDF reaches its file or command only with a close after
// something was printed, and an abandoned stream leaves nothing behind.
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

}  // namespace
}  // namespace willasm::platform
