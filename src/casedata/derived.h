// Answers derived from the loaded case, so that templates can choose their
// wording with a single test.
#pragma once

#include "casedata/case_data.h"

namespace willasm {

// Once per run, after both files are read: the once-per-run values of
// answer_slots.h.
void deriveCaseValues(CaseData& c);

// After each loadEntry of a repeated block: slot::kList0Code for list 0,
// slot::kList1Code and slot::kList1KindTwoSeen for list 1.
void deriveEntryCodes(CaseData& c, int list);

}  // namespace willasm
