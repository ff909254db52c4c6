/*
 * Turns the output target's number into a newly made destination that the caller owns.
 */
#include "output/destination_choice.h"

#include "output/screen_destination.h"
#include "output/stream_destinations.h"

namespace willasm {

std::unique_ptr<Destination> chooseDestination(int16 outputTarget, const CaseData& caseData,
                                               ScreenDocument& screenDocument,
                                               OutputStreams& streams, SheetPrompter& sheets) {
  // The enum is cast to int16, not the number to the enum, so a value such as 3 simply falls to
  // the default; the caller must test for null.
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
