/*
 * Breaks the run's body lines into pages by a count of lines left, which startDocument sets and
 * each page end refills. Heads, feet and closing lines pass to the destination uncounted. The page
 * end kind tells the destination what has just ended.
 */
#include "output/page_composer.h"

#include "engine/numbers.h"

namespace willasm {

void PageComposer::startDocument() {
  pageNumber_ = 0;
  destination_.startDocument();
  linesLeft_ = case_.linesPerPage;
}

Answer PageComposer::emitLine(OutputLine& line) {
  linesLeft_ = add16(linesLeft_, -1, "the lines left on the page");
  // With 4 lines left the count falls to 3 and the line stays on this page; with 3 left it falls
  // to 2, so the page ends first.
  Answer answer = linesLeft_ < kBottomReserve ? endPage() : Answer::Continue;
  if (answer == Answer::Continue) {
    tell(PagePart::Body);
    destination_.bodyLine(line.bytes(), line.hardBreak);
  }
  line.text.clear();
  line.sliced = false;
  line.length = 0;
  return answer;
}

void PageComposer::writePlainLine(std::string_view text) {
  tell(PagePart::ClosingLine);
  destination_.plainLine(text);
}

Answer PageComposer::endPage() {
  tell(PagePart::PageFoot);
  if (pageEndKind_ == PageEndKind::BeforeFirstPage) pageEndKind_ = PageEndKind::OrdinaryPage;
  bool feet = destination_.pagesHaveFeet();
  if (feet) writePageFoot();
  if (destination_.endPage(pageEndKind_) == Answer::Return) return Answer::Return;
  if (feet && pageEndKind_ == PageEndKind::OrdinaryPage) writePageHead();
  linesLeft_ = case_.linesPerPage;
  return Answer::Continue;
}

Answer PageComposer::endDocument(int16 document) {
  std::string_view separator = destination_.documentSeparator();
  if (!separator.empty()) {
    tell(PagePart::Separator);
    destination_.plainLine(separator);
  }
  // Tested before the will, so a will that comes last ends the run.
  if (document == plan_.lastDocument)
    pageEndKind_ = PageEndKind::RunEnded;
  else if (document == kWill)
    pageEndKind_ = PageEndKind::WillEnded;
  return endPage();
}

}  // namespace willasm
