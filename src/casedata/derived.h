// Answers derived from the loaded case, so that templates can choose their
// wording with a single test. The values and texts below are the
// derivation's own; a tool that tells an author what an answer holds reads
// them from here.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "casedata/answer_slots.h"
#include "casedata/case_data.h"

namespace willasm {

// The state codes go by the first kStatePrefixLength letters of
// slot::kState, in any letter case: slot::kStateCode is kCaliforniaCode,
// kTexasCode or else kOtherStateCode (slot::kOtherState "Y"), and
// slot::kNewHState is "Y" for kNewHPrefix.
constexpr std::size_t kStatePrefixLength = 5;
constexpr std::string_view kCaliforniaPrefix = "CALIF";
constexpr std::string_view kTexasPrefix = "TEXAS";
constexpr std::string_view kNewHPrefix = "NEW H";
constexpr std::string_view kCaliforniaCode = "C";
constexpr std::string_view kTexasCode = "T";
constexpr std::string_view kOtherStateCode = "O";

// The phrases are plural when slot::kSpouseAndChildren is "Y", or when
// slot::kSpouse or slot::kChildren holds kPluralMarker in any letter case.
constexpr std::string_view kPluralMarker = " AND ";
struct PluralPhrase {
  int answer;
  std::string_view plural, single;
};
constexpr std::array<PluralPhrase, 3> kPluralPhrases = {{
    {slot::kPhrasePersons, "each of the following persons", "the following person"},
    {slot::kPhraseThese, "these persons", "this person"},
    {slot::kPhraseBequests, "These bequests are", "This bequest is"},
}};

// The numbered codes come in fours: two by a tested answer, each of them
// two by whether a filled answer is blank.
constexpr int kCodesPerKind = 4;
// The code that is a letter, not a number.
constexpr std::string_view kLetterCode = "X";

// The case code (slot::kCaseCode): case choice kCaseChoice1 gives the first
// four codes, kCaseChoice2 the next four, the pair by its detail answer
// (kFirstPairDetail or not) and the code in it by slot::kCaseFilled;
// kCaseChoice3 gives kLetterCode and any other choice kLastCaseCode.
constexpr std::string_view kCaseChoice1 = "1";
constexpr std::string_view kCaseChoice2 = "2";
constexpr std::string_view kCaseChoice3 = "3";
constexpr std::string_view kFirstPairDetail = "1";
constexpr int kFirstCaseCode = 1;
constexpr int kLastCaseCode = kFirstCaseCode + 2 * kCodesPerKind - 1;

// The code of a list 0 entry (slot::kList0Code): kinds "1" and "2" give four
// codes each from kFirstList0Code on, kind "3" kLetterCode and kind "4"
// kLastList0Code; the other entries leave the code as it was.
constexpr int kFirstList0Code = 1;
constexpr int kLastList0Code = kFirstList0Code + 2 * kCodesPerKind;

// The code of a list 1 entry (slot::kList1Code): an entry of kind
// kList1KindOne gives kList1KindOneCode, one of kind kList1KindTwo
// kList1KindTwoCode, each only when the field it tests is not blank (else
// the code is empty); the other entries leave it. The first entry of kind
// kList1KindTwo sets slot::kList1KindTwoSeen.
constexpr std::string_view kList1KindOne = "1";
constexpr std::string_view kList1KindTwo = "2";
constexpr std::string_view kList1KindOneCode = "2";
constexpr std::string_view kList1KindTwoCode = "1";

// Once per run, after both files are read: the once-per-run values of
// answer_slots.h.
void deriveCaseValues(CaseData& c);

// After each loadEntry of a repeated block: slot::kList0Code for list 0,
// slot::kList1Code and slot::kList1KindTwoSeen for list 1.
void deriveEntryCodes(CaseData& c, int list);

}  // namespace willasm
