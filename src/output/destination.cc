#include "output/destination.h"

#include "output/screen_destination.h"
#include "output/stream_destinations.h"

namespace willasm {

void placeGivenMargins(CaseData& c) { setMargins(c, c.docParams[2], c.docParams[3]); }

void Destination::placeMargins(CaseData& c) const { placeGivenMargins(c); }

DocumentChoice Destination::documentsFor(int16) const { return {{0, 1, 2, 3}, false}; }

Answer Destination::endPage(PageEndKind kind) {
  if (kind == PageEndKind::RunEnded) complete_ = true;
  return pageEnded(kind);
}

void Destination::handBack() {
  if (complete_)
    close();
  else
    abandon();
}

std::unique_ptr<Destination> chooseDestination(int16 outputTarget, const CaseData& caseData,
                                               ScreenDocument& screenDocument,
                                               OutputStreams& streams, SheetPrompter& sheets) {
  switch (outputTarget) {
    case static_cast<int16>(OutputTarget::Screen):
      return std::make_unique<ScreenDestination>(caseData, screenDocument);
    case static_cast<int16>(OutputTarget::Printer):
      return std::make_unique<PrinterDestination>(caseData, streams, sheets);
    case static_cast<int16>(OutputTarget::TextFile):
      return std::make_unique<TextFileDestination>(streams);
    default:
      return nullptr;
  }
}

}  // namespace willasm
