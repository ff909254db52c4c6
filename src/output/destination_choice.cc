/*
 * Turns the case's output target number into the object that makes the output, testing the raw
 * number against the enumerators before it is cast to one.
 */
#include "output/destination_choice.h"

#include "output/screen_destination.h"
#include "output/stream_destinations.h"

namespace willasm {

// Compares as long, so a number too wide for int16 is not cut down to one that looks known.
bool isKnownOutputTarget(long outputTarget) {
  for (OutputTarget t : {OutputTarget::Screen, OutputTarget::Printer, OutputTarget::TextFile})
    if (outputTarget == static_cast<long>(t)) return true;
  return false;
}

std::unique_ptr<Destination> chooseDestination(int16 outputTarget, const CaseData& caseData,
                                               ScreenDocument& screenDocument,
                                               OutputStreams& streams, SheetPrompter& sheets) {
  // Leaves before the cast, so the switch below meets only values it has a case for.
  if (!isKnownOutputTarget(outputTarget)) return nullptr;
  switch (static_cast<OutputTarget>(outputTarget)) {
    case OutputTarget::Screen:
      return std::make_unique<ScreenDestination>(caseData, screenDocument);
    case OutputTarget::Printer:
      return std::make_unique<PrinterDestination>(caseData, streams, sheets);
    case OutputTarget::TextFile:
      return std::make_unique<TextFileDestination>(streams);
  }
  return nullptr;
}

}  // namespace willasm
