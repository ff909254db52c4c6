// Preparation of one block repetition: the article prefix and the answer
// references ("@#" and two characters naming an answer).
#pragma once

#include <string>
#include <string_view>

#include "casedata/case_data.h"

namespace willasm {

// Limits on reference expansion: answers can refer to themselves or to each
// other, so expansion stops with error 14 past these.
constexpr long kMaxReplacements = 10000;
constexpr std::size_t kMaxPreparedText = 1048576;

// Replaces every answer reference in text, answers brought in included, as
// if the search started again at the front after each replacement; the
// work stays linear in the size of the result.
std::string expandReferences(std::string_view text, const CaseData& c);
// The same into out (its room is kept for the next text); text must not
// lie in out.
void expandReferences(std::string_view text, const CaseData& c, std::string& out);

}  // namespace willasm
