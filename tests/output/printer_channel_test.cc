// The printer channel's 80-column device line width, and the opening of the
// printer port the run selects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/channel.h"
#include "output/output_streams.h"
#include "output/stream_destinations.h"
#include "support/fixtures.h"

namespace willasm {
namespace {

std::string x(int n) { return std::string(static_cast<std::size_t>(n), 'x'); }

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(PrinterChannel, LineWidthRule) {
  const std::string crlf = "\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> writes;
    std::string device;  // what reaches the device
  } cases[] = {
      {"79 characters pass", {x(79) + crlf}, x(79) + crlf},
      {"exactly 80 are followed by an empty line", {x(80) + crlf}, x(80) + crlf + crlf},
      {"81 are broken after the 80th", {x(81) + crlf}, x(80) + crlf + "x" + crlf},
      {"160 are two full lines and an empty one", {x(160) + crlf}, x(80) + crlf + x(80) + crlf + crlf},
      {"margin blanks count", {std::string(10, ' '), x(75) + crlf},
       std::string(10, ' ') + x(70) + crlf + x(5) + crlf},
      {"the count goes on across writes", {x(50), x(30), crlf}, x(80) + crlf + crlf},
      {"line and form feeds leave the count", {x(50) + "\n\f" + x(30) + crlf},
       x(50) + "\n\f" + x(30) + crlf + crlf},
      {"a carriage return resets it", {x(50) + "\r" + x(79) + crlf}, x(50) + "\r" + x(79) + crlf},
      {"the count after a short write's last carriage return", {x(10) + "\r" + x(20), x(60) + crlf},
       x(10) + "\r" + x(80) + crlf + crlf},
      {"control codes do not count", {x(79) + "\t\x1b" + crlf}, x(79) + "\t\x1b" + crlf},
      {"a control code before the 80th", {x(79) + "\t" + x(3) + crlf},
       x(79) + "\tx" + crlf + "xx" + crlf},
      {"control codes among PC characters", {repeat("\xB1\x1b", 40) + x(41) + crlf},
       repeat("\xB1\x1b", 40) + x(40) + crlf + "x" + crlf},
      {"PC characters above 127 count", {std::string(80, '\xB1') + crlf},
       std::string(80, '\xB1') + crlf + crlf},
      {"the form-feed line after a full line", {x(80) + crlf, "\f" + crlf},
       x(80) + crlf + crlf + "\f" + crlf},
  };
  for (const Case& c : cases) {
    platform::MemoryFile device;
    PrinterChannel channel(device);
    for (const std::string& w : c.writes) channel.write(w);
    EXPECT_EQ(device.contents(), c.device) << c.what;
    // The writes that end in CR LF sent as lines: the same bytes.
    platform::MemoryFile lines;
    PrinterChannel byLine(lines);
    for (const std::string& w : c.writes) {
      if (w.size() >= 2 && w.compare(w.size() - 2, 2, crlf) == 0)
        byLine.writeLine(w);
      else
        byLine.write(w);
    }
    EXPECT_EQ(lines.contents(), c.device) << c.what << ", as lines";
  }
}

TEST(PrinterPort, PrinterPortSelectsLpt1ToLpt3) {
  struct Case {
    int16 printerPort;
    int port;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {255, 0}};
  for (const Case& c : cases) EXPECT_EQ(selectedPort(c.printerPort), c.port) << c.printerPort;
}

// The prompts of opening a printer port: the readiness check is noted;
// there is no other prompt.
struct PortPrompts : OpenPrompts, SheetPrompter {
  platform::MemoryPrinterPorts& ports;
  int opensBeforeReady = -1;
  int readyPort = -1;
  explicit PortPrompts(platform::MemoryPrinterPorts& p) : ports(p) {}
  Answer confirmReplaceTextFile() override {
    ADD_FAILURE();
    return Answer::Continue;
  }
  Answer waitForPrinterReady(int port) override {
    opensBeforeReady = ports.opens(0) + ports.opens(1) + ports.opens(2);
    readyPort = port;
    return Answer::Continue;
  }
  Answer sheetPrompt(PageEndKind) override {
    ADD_FAILURE();
    return Answer::Continue;
  }
};

// A printer destination on the fake platform's ports.
struct FakePrinter {
  test::FakeSystem sys;
  CaseData c;
  PortPrompts prompts{sys.printers};
  DeliveredStreams streams{sys.files, sys.printers, prompts};
  PrinterDestination printer{c, streams, prompts};
};

// The printer is opened only after the readiness check has returned, and the
// stream goes to the selected port through the line width.
TEST(PrinterPort, OpenedAfterTheReadinessCheckOnTheSelectedPort) {
  FakePrinter p;
  p.c.printerPort = 2;
  EXPECT_EQ(p.printer.open(), Answer::Continue);
  EXPECT_EQ(p.prompts.opensBeforeReady, 0);
  EXPECT_EQ(p.prompts.readyPort, 2);
  p.printer.plainLine(x(80));
  p.printer.close();
  EXPECT_EQ(p.sys.printers.opens(2), 1);
  EXPECT_EQ(p.sys.printers.written(2), x(80) + "\r\n\r\n");
  EXPECT_EQ(p.sys.printers.written(0), "");
}

// Short and long lines in turn: each after the margin's blanks, a line
// that reaches past the 80th column broken there.
TEST(PrinterPort, EveryLineAfterTheLeftMargin) {
  FakePrinter p;
  p.c.leftMargin = 10;
  EXPECT_EQ(p.printer.open(), Answer::Continue);
  for (const std::string& line : {std::string("a"), x(60), std::string(), x(75), std::string("b")})
    p.printer.bodyLine(line, false);
  p.printer.close();
  const std::string margin(10, ' '), crlf = "\r\n";
  EXPECT_EQ(p.sys.printers.written(0), margin + "a" + crlf + margin + x(60) + crlf + margin + crlf +
                                         margin + x(70) + crlf + x(5) + crlf + margin + "b" + crlf);
}

}  // namespace
}  // namespace willasm
