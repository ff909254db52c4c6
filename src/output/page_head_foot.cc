// The page head and foot: the will's centred title at the top of each of its
// pages; at the bottom of every page the filler lines, and for the will the
// numbered foot with the initials line. A draft marks title and foot.
#include <string>

#include "casedata/answer_slots.h"
#include "engine/numbers.h"
#include "output/page_composer.h"

namespace willasm {

void PageComposer::writePageFoot() {
  pageNumber_ = add16(pageNumber_, 1, "the page number");
  for (int i = 1; i < linesLeft_; ++i) destination_.plainLine(" ");
  if (plan_.currentDocument == kWill) {
    std::string foot = "Page " + std::to_string(pageNumber_) + std::string(kInitialsLine);
    if (plan_.draftMode) foot = "DRAFT: " + foot;
    destination_.plainLine(foot);
  }
}

std::string willPageHead(const CaseData& caseData, bool draft) {
  std::string title = "Will of " + caseData.answers[slot::kWillName];
  return draft ? "** DRAFT/ " + title + " /VOID **" : title;
}

void PageComposer::writePageHead() {
  if (plan_.currentDocument != kWill) return;
  tell(PagePart::PageHead);
  destination_.plainLine(centreText(willPageHead(case_, plan_.draftMode), case_.textWidth));
  for (int i = 1; i < kPageHeadLines; ++i) destination_.plainLine(" ");
}

}  // namespace willasm
