#include "engine/conditions.h"

#include "engine/numbers.h"

namespace willasm {

bool conditionHolds(std::string_view code, const CaseData& c) {
  std::string_view number = code.size() > 2 ? code.substr(2, 2) : std::string_view();
  const std::string& a = c.answer(readCodeNumber(number));
  std::string_view v = code.size() >= 6 ? code.substr(5, 1) : std::string_view();
  if (v == "~") return !isBlankAnswer(a);
  return a == v;
}

bool blockConditionHolds(std::string_view blockCondition, const CaseData& c) {
  if (blockCondition.substr(0, 2) != "IF") return true;
  return conditionHolds(blockCondition, c);
}

}  // namespace willasm
