/*
 * Computes answers from other answers and writes them back into the same table, where templates
 * find them by number. deriveCaseValues needs both files read, as it uses the output target and
 * the entry counts too; deriveEntryCodes needs loadEntry to have filled the slot of the same list
 * just before. The answers the first one reads lie outside both entry slots, so loading entries
 * does not disturb them.
 */
#include "casedata/derived.h"

#include "casedata/answer_slots.h"
#include "platform/ascii.h"

namespace willasm {

namespace {

std::string yesNo(bool b) { return std::string(b ? kYes : kNo); }

// Four codes from first: the pair by whether the tested answer is the
// first pair's, the code in it by whether the filled answer is blank.
std::string numberedCode(int first, bool firstPair, bool filled) {
  // With first 5, not the first pair and a blank filled answer, this is 5 + 2 + 1 = 8.
  return std::to_string(first + (firstPair ? 0 : 2) + (filled ? 0 : 1));
}

// The case code from the case choice, its detail answer and whether the
// filled answer is blank.
std::string caseCode(const CaseData& c) {
  const std::string& choice = c.answers[slot::kCaseChoice];
  bool filled = !isBlankAnswer(c.answers[slot::kCaseFilled]);
  if (choice == kCaseChoice1)
    return numberedCode(kFirstCaseCode, c.answers[slot::kChoice1Detail] == kFirstPairDetail,
                        filled);
  if (choice == kCaseChoice2)
    return numberedCode(kFirstCaseCode + kCodesPerKind,
                        c.answers[slot::kChoice2Detail] == kFirstPairDetail, filled);
  if (choice == kCaseChoice3) return std::string(kLetterCode);
  // Also the result for an empty choice; choice "2" can reach the same 8 through its last code.
  return std::to_string(kLastCaseCode);
}

// A prefix of another length than the one taken would never match.
static_assert(kCaliforniaPrefix.size() == kStatePrefixLength &&
              kTexasPrefix.size() == kStatePrefixLength &&
              kNewHPrefix.size() == kStatePrefixLength);

}  // namespace

void deriveCaseValues(CaseData& c) {
  using namespace slot;
  auto& a = c.answers;
  a[kTextFileTarget] = yesNo(c.targetIs(OutputTarget::TextFile));
  // A shorter answer is taken whole and matches no prefix; a leading space also prevents a match.
  std::string prefix = upperAscii(std::string_view(a[kState]).substr(0, kStatePrefixLength));
  a[kStateCode] = prefix == kCaliforniaPrefix ? kCaliforniaCode
                  : prefix == kTexasPrefix    ? kTexasCode
                                              : kOtherStateCode;
  a[kOtherState] = yesNo(!(prefix == kCaliforniaPrefix || prefix == kTexasPrefix));
  a[kNewHState] = yesNo(prefix == kNewHPrefix);
  a[kSpouseOrChildren] = yesNo(a[kMarried] == kYes || a[kHasChildren] == kYes);
  a[kSpouseAndChildren] = yesNo(a[kMarried] == kYes && a[kHasChildren] == kYes);
  // Reads the value set just above, so that line must come first. The marker's spaces matter: "Ann
  // and Bob" is plural, "Sandy" is not.
  bool plural = a[kSpouseAndChildren] == kYes ||
                upperAscii(a[kSpouse]).find(kPluralMarker) != std::string::npos ||
                upperAscii(a[kChildren]).find(kPluralMarker) != std::string::npos;
  for (const PluralPhrase& p : kPluralPhrases) a[p.answer] = plural ? p.plural : p.single;
  a[kCaseCode] = caseCode(c);
  a[kList1InUse] = yesNo((a[kList1Wanted[0]] == kYes || a[kList1Wanted[1]] == kYes) &&
                         c.entryCounts[1] > 0);
}

void deriveEntryCodes(CaseData& c, int list) {
  using namespace slot;
  auto& a = c.answers;
  auto field = [&](int f) -> const std::string& { return a[entrySlot(list, f)]; };
  if (list == 0) {
    const std::string& kind = field(kList0Kind);
    bool filled = !isBlankAnswer(field(kList0Filled));
    if (kind == "1" || kind == "2") {
      // Kind "2" with field 3 "2" and field 4 blank gives 8. A tested field other than "1" or "2"
      // leaves the previous entry's code standing.
      const std::string& tested = field(kind == "1" ? kList0Kind1Tested : kList0Kind2Tested);
      int first = kind == "1" ? kFirstList0Code : kFirstList0Code + kCodesPerKind;
      if (tested == "1" || tested == "2")
        a[kList0Code] = numberedCode(first, tested == "1", filled);
    } else if (kind == "3") {
      a[kList0Code] = kLetterCode;
    } else if (kind == "4") {
      a[kList0Code] = std::to_string(kLastList0Code);
    }
    return;
  }
  // Kind and code are crossed: kind "1" gives code "2" and kind "2" gives "1". A blank tested
  // field clears the code instead of keeping the old one.
  const std::string& kind = field(kList1Kind);
  if (kind == kList1KindOne) {
    a[kList1Code] = isBlankAnswer(field(kList1Kind1Tested)) ? "" : kList1KindOneCode;
  } else if (kind == kList1KindTwo) {
    a[kList1Code] = isBlankAnswer(field(kList1Kind2Tested)) ? "" : kList1KindTwoCode;
    // Set even when the code is empty, and not reset here by later entries.
    a[kList1KindTwoSeen] = std::string(kYes);
  }
}

}  // namespace willasm
