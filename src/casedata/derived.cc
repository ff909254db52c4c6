/*
 * Turns raw answers into short codes, Y/N flags and phrases, and writes them back into the same
 * answer table, where templates can test or quote them. The once-per-run values need the answers,
 * the output target and the entry counts in place first. The entry codes read the entry slots, so
 * they describe whichever entry was loaded last.
 */
#include "casedata/derived.h"

#include "casedata/answer_slots.h"
#include "platform/ascii.h"

namespace willasm {

namespace {

std::string yesNo(bool b) { return std::string(b ? kYes : kNo); }

// The case code from the case choice, its detail answer and whether the
// filled answer is blank.
std::string caseCode(const CaseData& c) {
  // Choice "1" with detail "1" gives "1" when the filled answer has text and "2" when it is blank;
  // any other detail gives "3" or "4". Choice "2" does the same with "5" to "8". An empty or
  // unknown choice falls through to "8".
  const std::string& choice = c.answers[slot::kCaseChoice];
  bool filled = !isBlankAnswer(c.answers[slot::kCaseFilled]);
  if (choice == "1") {
    if (c.answers[slot::kChoice1Detail] == "1") return filled ? "1" : "2";
    return filled ? "3" : "4";
  }
  if (choice == "2") {
    if (c.answers[slot::kChoice2Detail] == "1") return filled ? "5" : "6";
    return filled ? "7" : "8";
  }
  if (choice == "3") return "X";
  return "8";
}

}  // namespace

void deriveCaseValues(CaseData& c) {
  using namespace slot;
  auto& a = c.answers;
  a[kTextFileTarget] = yesNo(c.targetIs(OutputTarget::TextFile));
  // Five letters in upper case let "Calif." and "California" both match; a shorter answer is
  // compared whole. New Hampshire gets code "O" and also counts as another state.
  std::string prefix = upperAscii(std::string_view(a[kState]).substr(0, 5));
  a[kStateCode] = prefix == "CALIF" ? "C" : prefix == "TEXAS" ? "T" : "O";
  a[kOtherState] = yesNo(!(prefix == "CALIF" || prefix == "TEXAS"));
  a[kNewHState] = yesNo(prefix == "NEW H");
  a[kSpouseOrChildren] = yesNo(a[kMarried] == kYes || a[kHasChildren] == kYes);
  a[kSpouseAndChildren] = yesNo(a[kMarried] == kYes && a[kHasChildren] == kYes);
  // Reads kSpouseAndChildren, so that must be set first. The blanks around AND matter: "Anna and
  // Ben" is plural, "Sandy" is not.
  bool plural = a[kSpouseAndChildren] == kYes ||
                upperAscii(a[kSpouse]).find(" AND ") != std::string::npos ||
                upperAscii(a[kChildren]).find(" AND ") != std::string::npos;
  a[kPhrasePersons] = plural ? "each of the following persons" : "the following person";
  a[kPhraseThese] = plural ? "these persons" : "this person";
  a[kPhraseBequests] = plural ? "These bequests are" : "This bequest is";
  a[kCaseCode] = caseCode(c);
  a[kList1InUse] = yesNo((a[kList1Wanted[0]] == kYes || a[kList1Wanted[1]] == kYes) &&
                         c.entryCounts[1] > 0);
}

// An entry that fits no case leaves the code untouched, so the value from an earlier entry carries
// over.
void deriveEntryCodes(CaseData& c, int list) {
  using namespace slot;
  auto& a = c.answers;
  auto field = [&](int f) -> const std::string& { return a[entrySlot(list, f)]; };
  if (list == 0) {
    const std::string& kind = field(kList0Kind);
    bool filled = !isBlankAnswer(field(kList0Filled));
    if (kind == "1" || kind == "2") {
      const std::string& tested = field(kind == "1" ? kList0Kind1Tested : kList0Kind2Tested);
      // Kind "2" with tested "2" and a blank filled field gives 5 + 3, code "8".
      int base = kind == "1" ? 1 : 5;  // codes 1..4 or 5..8
      if (tested == "1")
        a[kList0Code] = std::to_string(base + (filled ? 0 : 1));
      else if (tested == "2")
        a[kList0Code] = std::to_string(base + (filled ? 2 : 3));
    } else if (kind == "3") {
      a[kList0Code] = "X";
    } else if (kind == "4") {
      a[kList0Code] = "9";
    }
    return;
  }
  const std::string& kind = field(kList1Kind);
  // The code is not the kind: kind "1" can give "2", and kind "2" can give "1".
  if (kind == "1") {
    a[kList1Code] = isBlankAnswer(field(kList1Kind1Tested)) ? "" : "2";
  } else if (kind == "2") {
    a[kList1Code] = isBlankAnswer(field(kList1Kind2Tested)) ? "" : "1";
    a[kList1KindTwoSeen] = std::string(kYes);
  }
}

}  // namespace willasm
