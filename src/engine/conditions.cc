/*
 * Tests condition codes by comparing the answer a code names with the code's value character.
 */
#include "engine/conditions.h"

#include "engine/inline_codes.h"

namespace willasm {

bool conditionHolds(std::string_view code, const CaseData& c) {
  const std::string& a = c.answer(conditionAnswer(code));
  std::string_view v = conditionValue(code);
  if (v == kGivenValue) return !isBlankAnswer(a);
  // The whole answer must match; a code under six characters has an empty value, which only an
  // empty answer equals.
  return a == v;
}

bool blockConditionHolds(std::string_view blockCondition, const CaseData& c) {
  if (!isConditionCode(blockCondition)) return true;
  return conditionHolds(blockCondition, c);
}

}  // namespace willasm
