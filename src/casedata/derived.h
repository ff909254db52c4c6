// Answers derived from the loaded case, so that templates can choose their
// wording with a single test.
#pragma once

#include "casedata/case_data.h"

namespace willasm {

// Once per run, after both files are read: answers 60, 61, 63, 66..72, 74.
void deriveCaseValues(CaseData& c);

// After each loadEntry of a repeated block: answer 62 for list 0, answers
// 73 and 65 for list 1.
void deriveEntryCodes(CaseData& c, int list);

// Upper-cases the letters a..z only.
std::string upperAscii(std::string_view text);

}  // namespace willasm
