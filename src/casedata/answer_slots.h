// Positions in the answer table that the program itself reads or writes.
// Templates name every position by its number; the program gives a meaning
// only to these. Positions 1 to 53 are the answer lines of WillData.ZEP,
// two runs of eight are the entry slots of the two entry lists, and the
// derived values sit where the file leaves the table empty.
#pragma once

#include <array>

namespace willasm::slot {

// Answers of the case data file with a fixed use.
constexpr int kWillName = 1;        // the name in the will's title line
constexpr int kState = 3;           // its first five letters choose the state codes
constexpr int kFlagA = 7;           // "Y" or not; with kFlagB into kEitherFlag and kBothFlags
constexpr int kNamesA = 8;          // holding " AND ": the plural phrases
constexpr int kFlagB = 10;
constexpr int kCaseChoice = 11;     // "1", "2" or "3": the kind of case code
constexpr int kNamesB = 12;
constexpr int kChoice1Detail = 23;  // "1" or not, for case choice "1"
constexpr int kChoice2Detail = 24;  // "1" or not, for case choice "2"
constexpr int kCaseFilled = 25;     // blank or not: which of the two codes a choice gives
constexpr int kList1WantedA = 31;   // "Y", or kList1WantedB "Y": kList1Flag when list 1 has entries
constexpr int kList1WantedB = 52;

// The entry slots: loadEntry copies field f of an entry of list k to
// entrySlot(k, f).
constexpr std::array<int, 2> kEntrySlotStart = {14, 32};
constexpr int entrySlot(int list, int field) { return kEntrySlotStart[list] + field; }

// Entry fields read for the entry codes.
constexpr int kList0Kind = 5;        // "1" or "2": which field the code tests
constexpr int kList0Kind1Tested = 2;
constexpr int kList0Kind2Tested = 3;
constexpr int kList0Filled = 4;      // blank or not: which of two codes
constexpr int kList1Kind = 1;        // "1" or "2": which field the code tests
constexpr int kList1Kind1Tested = 6;
constexpr int kList1Kind2Tested = 3;

// Derived values: once per run...
constexpr int kEitherFlag = 60;      // kFlagA or kFlagB is "Y"
constexpr int kBothFlags = 61;       // kFlagA and kFlagB are "Y"
constexpr int kCaseCode = 63;        // "1".."8" or "X"
constexpr int kStateCode = 66;       // "C", "T" or "O"
constexpr int kPhrasePersons = 67;   // "each of the following persons" / "the following person"
constexpr int kPhraseThese = 68;     // "these persons" / "this person"
constexpr int kPhraseBequests = 69;  // "These bequests are" / "This bequest is"
constexpr int kList1Flag = 70;
constexpr int kOtherState = 71;      // the state is neither of the two with codes of their own
constexpr int kNewHState = 72;
constexpr int kTextFileTarget = 74;  // the output target is Will.TXT
// ...and per entry loaded.
constexpr int kList0Code = 62;       // "1".."9" or "X"; some entries leave it
constexpr int kList1KindTwoSeen = 65;  // "Y" from the first list-1 entry of kind "2" on
constexpr int kList1Code = 73;       // "1", "2" or empty; some entries leave it

// The positions the file and the program fill: the answer lines 1 to 53
// (the entry slots among them) and the derived values 60 to 74 but 64.
// Every other position always reads as empty.
constexpr int kFirstAnswerLine = 1;
constexpr int kLastAnswerLine = 53;
constexpr int kFirstDerived = kEitherFlag;
constexpr int kLastDerived = kTextFileTarget;
constexpr int kUnusedDerived = 64;
constexpr bool isFilled(int n) {
  return (n >= kFirstAnswerLine && n <= kLastAnswerLine) ||
         (n >= kFirstDerived && n <= kLastDerived && n != kUnusedDerived);
}

}  // namespace willasm::slot
