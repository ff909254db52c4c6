// Condition codes: six characters "IF", a two-character answer number, a
// separator and a value ("~" asks whether the answer is given at all).
#pragma once

#include <string_view>

#include "casedata/case_data.h"

namespace willasm {

bool conditionHolds(std::string_view code, const CaseData& c);
// A block condition not beginning with "IF" always holds.
bool blockConditionHolds(std::string_view blockCondition, const CaseData& c);

}  // namespace willasm
