/*
 * Feeds documents line by line through a PageComposer on a fake system and checks where pages
 * break and which titles, fillers, feet and separators surround the body. The Pages fixture
 * chooses a destination by number (0 screen, 1 printer, 2 text file), connects the composer to it
 * and opens it. A test then sets the plan, sends its lines, and reads the result from the screen
 * document or through output(). Since output() closes the destination, it has to come after the
 * last document.
 */
#include "output/page_composer.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "output/destination.h"
#include "output/destination_choice.h"
#include "output/output_streams.h"
#include "platform/error.h"
#include "support/fixtures.h"

namespace willasm {
namespace {

// One object serves both interfaces, so the streams and the destination share it. It lets
// everything continue and keeps the kinds of page end in the order they were asked about.
struct RecordingPrompter : SheetPrompter, OpenPrompts {
  Answer sheetPrompt(PageEndKind kind) override {
    kinds.push_back(kind);
    return Answer::Continue;
  }
  // Each test starts without a Will.TXT, so a question about replacing one is an error.
  Answer confirmReplaceTextFile() override {
    ADD_FAILURE();
    return Answer::Continue;
  }
  Answer waitForPrinterReady(int) override { return Answer::Continue; }
  std::vector<PageEndKind> kinds;
};

// The order of the members matters: the destination is built from c, screen, streams and prompter,
// the composer from the destination, and pc refers to the composer. They are destroyed in the
// reverse order.
struct Pages {
  test::FakeSystem sys;
  CaseData c;
  DocumentPlan plan;
  ScreenDocument screen;
  RecordingPrompter prompter;
  DeliveredStreams streams{sys.files, sys.printers, prompter};
  std::unique_ptr<Destination> destination;
  std::unique_ptr<PageComposer> composer;
  PageComposer& pc;

  Pages(int target, int linesPerPage, int margin = 0)
      : destination(chooseDestination(static_cast<int16>(target), c, screen, streams, prompter)),
        composer(std::make_unique<PageComposer>(c, plan, *destination)),
        pc(*composer) {
    // These values are set after the composer is built, and the tests change c and plan later
    // still, so the composer has to read both when it works and not when it is constructed.
    c.outputTarget = static_cast<int16>(target);
    c.linesPerPage = static_cast<int16>(linesPerPage);
    c.leftMargin = static_cast<int16>(margin);
    c.textWidth = 30;
    c.answers[1] = "Ann Lee";
    EXPECT_EQ(destination->open(), Answer::Continue);
  }

  // What reached the printer (LPT1) or Will.TXT; closes the output.
  std::string output() {
    destination->close();
    return c.targetIs(OutputTarget::TextFile) ? sys.dir.read("Will.TXT") : sys.printers.written(0);
  }

  // A document of `body` lines "line N", ended as the engine ends it.
  void document(int16 d, int body, bool hard = true) {
    // The current document must be set before startDocument. Only the will gets a page head here;
    // the other documents start straight with their body.
    plan.currentDocument = d;
    pc.startDocument();
    if (d == kWill) pc.writePageHead();
    for (int i = 1; i <= body; ++i) {
      OutputLine line{"line " + std::to_string(i), 6, hard};
      EXPECT_EQ(pc.emitLine(line), Answer::Continue);
      // emitLine takes the line by reference and must hand it back with its text emptied, ready
      // for the next words.
      EXPECT_TRUE(line.text.empty());
    }
    EXPECT_EQ(pc.endDocument(d), Answer::Continue);
  }

  std::vector<std::string> fileLines() {
    std::vector<std::string> out;
    std::string s = output();
    std::size_t pos = 0, end;
    // A form feed has its own line end, so it comes out as a separate line holding just that
    // character. Text after the last line end would be lost, which the check below catches.
    while ((end = s.find("\r\n", pos)) != std::string::npos) {
      out.push_back(s.substr(pos, end - pos));
      pos = end + 2;
    }
    EXPECT_EQ(pos, s.size()) << "stream ends without a line end";
    return out;
  }
};

// Splits a printer stream into pages at its form-feed lines.
std::vector<std::vector<std::string>> pagesOf(const std::vector<std::string>& lines) {
  // Every form feed opens a new page, so a stream that ends with one leaves an empty page at the
  // back, which is checked and dropped: a, feed, b, feed gives two pages.
  std::vector<std::vector<std::string>> pages(1);
  for (const auto& l : lines) {
    if (l == "\x0c")
      pages.emplace_back();
    else
      pages.back().push_back(l);
  }
  EXPECT_TRUE(pages.back().empty()) << "the stream ends with a form feed";
  pages.pop_back();
  return pages;
}

// Counts the lines that begin with "line ", which leaves out titles, fillers and feet.
int bodyLines(const std::vector<std::string>& page) {
  int n = 0;
  for (const auto& l : page) n += l.rfind("line ", 0) == 0;
  return n;
}

TEST(PageComposition, WillOf130LinesAt60LinesPerPage) {
  Pages p(1, 60);
  p.plan.lastDocument = kWill;
  p.document(kWill, 130);
  auto pages = pagesOf(p.fileLines());
  ASSERT_EQ(pages.size(), 3u);
  // With n lines per page the first page takes n - 3 body lines and later ones n - 2: 57 + 58
  // leaves 15 of the 130 for page three.
  EXPECT_EQ(bodyLines(pages[0]), 57);
  EXPECT_EQ(bodyLines(pages[1]), 58);
  EXPECT_EQ(bodyLines(pages[2]), 15);
  // Title, blank, body, one filler, foot: 61 lines, then 62 on later pages.
  EXPECT_EQ(pages[0].size(), 61u);
  EXPECT_EQ(pages[1].size(), 62u);
  // Page 3: title, blank, 15 body lines, 45 fillers (linesLeft ended at 46), foot.
  EXPECT_EQ(pages[2].size(), 2u + 15 + 45 + 1);
  EXPECT_EQ(pages[0][0], std::string(8, ' ') + "Will of Ann Lee");  // (30-15)/2+1 = 8.5 -> 8
  EXPECT_EQ(pages[0][1], " ");
  EXPECT_EQ(pages[0][59], " ");
  EXPECT_EQ(pages[2].back(), "Page 3  Initials: ______ ______ ______ ______  Date: ______");
  EXPECT_EQ(p.pc.pageEndKind(), PageEndKind::RunEnded);
}

// The smallest case of the same rule: 3 - 3 = 0 body lines on the first page and 3 - 2 = 1 on each
// later one, so three lines need four pages.
TEST(PageComposition, ThreeLinesPerPage) {
  Pages p(1, 3);
  p.plan.lastDocument = kAff1;
  p.document(kAff1, 3);
  auto pages = pagesOf(p.fileLines());
  // The first page holds no body line, every later page exactly one.
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(bodyLines(pages[0]), 0);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(bodyLines(pages[i]), 1);
}

TEST(PageComposition, EmptyDocumentStillGetsAPage) {
  Pages p(1, 5, 2);
  p.plan.lastDocument = kWill;
  p.document(kWill, 0);
  // The margin of 2 goes before every line, blank ones included, but not before the form feed. Of
  // the five blank lines one belongs to the title and four are fillers.
  std::vector<std::string> expected = {
      "  " + std::string(8, ' ') + "Will of Ann Lee", "   ", "   ", "   ", "   ", "   ",
      "  Page 1  Initials: ______ ______ ______ ______  Date: ______", "\x0c"};
  EXPECT_EQ(p.fileLines(), expected);
}

TEST(PageComposition, DocumentsOfARunOnContinuousPaper) {
  Pages p(1, 6);
  p.plan.lastDocument = kAff0;
  p.document(kInstr, 2);
  p.document(kWill, 5);
  p.document(kAff0, 1);
  auto lines = p.fileLines();
  // Never two form feeds without a line between them.
  for (std::size_t i = 1; i < lines.size(); ++i)
    EXPECT_FALSE(lines[i] == "\x0c" && lines[i - 1] == "\x0c") << i;
  auto pages = pagesOf(lines);
  // The will's five lines fill 3 + 2 lines of two pages.
  ASSERT_EQ(pages.size(), 1u + 2u + 1u);
  // Numbering starts afresh with the will: its second page is the third of the stream, after the
  // instructions, and still says "Page 2".
  EXPECT_EQ(pages[2].back().rfind("Page 2", 0), 0u);
  // After the will has ended, no title comes back.
  EXPECT_EQ(pages[3].front(), "line 1");
}

TEST(PageComposition, DraftMarks) {
  Pages p(1, 60);
  p.plan.draftMode = true;
  p.plan.lastDocument = kWill;
  p.document(kWill, 1);
  auto lines = p.fileLines();
  EXPECT_EQ(lines[0], "** DRAFT/ Will of Ann Lee /VOID **");  // 34 > 30: no blanks
  // The last line is the form feed, so the foot is the one before it.
  EXPECT_EQ(lines[lines.size() - 2].rfind("DRAFT: Page 1  Initials:", 0), 0u);
}

TEST(PageComposition, PageNumbersPastNine) {
  Pages p(1, 4);
  p.plan.lastDocument = kWill;
  p.document(kWill, 21);  // 1 line on the first page, 2 on each later one
  // 1 + 10 * 2 = 21 lines end exactly on page 11, the first numbers with two digits being 10 and
  // 11.
  auto pages = pagesOf(p.fileLines());
  ASSERT_GE(pages.size(), 11u);
  EXPECT_EQ(pages[10].back().rfind("Page 11  Initials", 0), 0u);
}

TEST(PageComposition, TextFileJoinsWrappedLinesAndHasNoPages) {
  Pages p(2, 3);
  p.plan.lastDocument = kWill;
  p.plan.currentDocument = kWill;
  p.pc.startDocument();
  p.pc.writePageHead();
  // A soft line is held open and the next one joins it; a hard one ends the line. The first three
  // therefore give "w w w " and the fourth stands alone. Three lines per page would have broken
  // this on a printer.
  for (bool hard : {false, false, true, true}) {
    OutputLine line{"w ", 2, hard};
    EXPECT_EQ(p.pc.emitLine(line), Answer::Continue);
  }
  EXPECT_EQ(p.pc.endDocument(kWill), Answer::Continue);
  EXPECT_EQ(p.output(), std::string(8, ' ') + "Will of Ann Lee\r\n \r\nw w w \r\nw \r\n" +
                                   std::string(36, '*') + "\r\n");
}

TEST(PageComposition, ScreenStoresPagesWithRules) {
  Pages p(0, 5, 10);
  p.plan.lastDocument = kWill;
  p.document(kWill, 3);
  // The margin of 10 is not applied on the screen, and a rule of 80 underscores stands where the
  // printer has a form feed. Page one holds 5 - 3 = 2 body lines, page two the third.
  std::vector<std::string> expected = {
      std::string(8, ' ') + "Will of Ann Lee", " ", "line 1", "line 2", " ",
      "Page 1  Initials: ______ ______ ______ ______  Date: ______", std::string(80, '_'),
      std::string(8, ' ') + "Will of Ann Lee", " ", "line 3", " ", " ", " ", " ",
      "Page 2  Initials: ______ ______ ______ ______  Date: ______", std::string(80, '_')};
  ASSERT_EQ(p.screen.screenLineCount, static_cast<int16>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(p.screen.line(static_cast<int>(i) + 1), expected[i]) << i + 1;
  EXPECT_EQ(p.sys.printers.opens(0), 0);
  EXPECT_FALSE(p.sys.dir.exists("Will.TXT"));
}

TEST(PageComposition, ScreenCapacityIs1000Lines) {
  // With so many lines per page, and no head for this document, no page end adds lines of its own:
  // 1000 calls store exactly 1000 lines.
  Pages p(0, 32000);
  p.plan.currentDocument = kAff1;
  p.pc.startDocument();
  for (int i = 0; i < 1000; ++i) {
    OutputLine line{"x", 1, true};
    EXPECT_EQ(p.pc.emitLine(line), Answer::Continue);
  }
  OutputLine line{"x", 1, true};
  try {
    (void)p.pc.emitLine(line);
    ADD_FAILURE();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kErrTextSpace);
  }
  // The refused line must leave the count unchanged.
  EXPECT_EQ(p.screen.screenLineCount, 1000);
}

TEST(PageComposition, SingleSheetPromptsInsteadOfFormFeeds) {
  Pages p(1, 4);
  p.c.singleSheet = 1;
  p.plan.lastDocument = kAff0;
  p.document(kWill, 3);
  p.document(kAff0, 1);
  EXPECT_EQ(p.output().find('\x0c'), std::string::npos);
  // The will's three lines split 1 + 2 over two sheets, which gives the first prompt; the end of
  // the will and the end of the run give the other two.
  std::vector<PageEndKind> expected = {PageEndKind::OrdinaryPage, PageEndKind::WillEnded,
                                       PageEndKind::RunEnded};
  EXPECT_EQ(p.prompter.kinds, expected);
}

// An observer told the part of the page of each line: every line of the
// screen document under the part told last before it was stored.
TEST(PageComposition, TellsAnObserverThePartOfThePageOfEachLine) {
  // Each part is stored with the number of lines already on the screen, which tells later where it
  // begins.
  struct Parts : PageObserver {
    const ScreenDocument* screen = nullptr;
    std::vector<std::pair<int, PagePart>> told;  // (lines stored before, part)
    void pagePart(PagePart part) override { told.emplace_back(screen->screenLineCount, part); }
  } parts;
  Pages p(0, 7);
  parts.screen = &p.screen;
  p.pc.setObserver(&parts);
  // A will of five lines and a closing line, ended as the engine ends it;
  // the fifth line starts the second page.
  p.plan.currentDocument = kWill;
  p.pc.startDocument();
  p.pc.writePageHead();
  for (int i = 1; i <= 5; ++i) {
    OutputLine line{"line " + std::to_string(i), 6, true};
    EXPECT_EQ(p.pc.emitLine(line), Answer::Continue);
  }
  p.pc.writePlainLine("closing");
  EXPECT_EQ(p.pc.endDocument(kWill), Answer::Continue);
  // Indexed by the value of PagePart, so the names must keep the order of that enum.
  const char* names[] = {"body", "head", "foot", "closing", "separator"};
  std::vector<std::string> lines;
  for (int n = 1; n <= p.screen.screenLineCount; ++n) {
    // A part told after k lines holds from line k + 1 until the next one. The last match wins, so
    // when two are told at the same count the later one counts.
    PagePart part = PagePart::Body;
    for (const auto& [before, told] : parts.told)
      if (before < n) part = told;
    lines.push_back(std::string(names[static_cast<int>(part)]) + "|" + p.screen.line(n));
  }
  const std::string head = "head|" + std::string(8, ' ') + "Will of Ann Lee", rule(80, '_');
  const std::string foot = "  Initials: ______ ______ ______ ______  Date: ______";
  std::vector<std::string> expected = {
      head, "head| ", "body|line 1", "body|line 2", "body|line 3", "body|line 4",
      "foot| ", "foot|Page 1" + foot, "foot|" + rule,
      // The page ends inside the fifth line's emitLine; the line itself is
      // body again.
      head, "head| ", "body|line 5", "closing|closing",
      "foot| ", "foot| ", "foot| ", "foot| ", "foot| ", "foot| ", "foot|Page 2" + foot,
      "foot|" + rule};
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace willasm
