// The one place where the output target decides how the output is made:
// the destination of the case's output target is chosen here, once (beside
// it only the derived answer 74 reads the target).
#pragma once

#include <memory>

#include "casedata/case_data.h"
#include "output/destination.h"
#include "output/output_streams.h"
#include "output/prompts.h"
#include "output/screen_document.h"

namespace willasm {

// Whether outputTarget names a destination: 0 (the screen), 1 (the printer)
// or 2 (Will.TXT).
bool isKnownOutputTarget(long outputTarget);

// The destination of a known output target; nullptr for any other number,
// which the run refuses.
// caseData, screenDocument, streams and sheets must outlive it.
std::unique_ptr<Destination> chooseDestination(int16 outputTarget, const CaseData& caseData,
                                               ScreenDocument& screenDocument,
                                               OutputStreams& streams, SheetPrompter& sheets);

}  // namespace willasm
