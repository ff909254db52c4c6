// Positions in the answer table that the program itself reads or writes.
// Templates name every position by its number; the program gives a meaning
// only to these. Positions 1 to 53 are the answer lines of WillData.ZEP,
// two runs of eight are the entry slots of the two entry lists, and the
// derived values sit where the file leaves the table empty.
#pragma once

#include <array>

namespace willasm::slot {

// Answers of the case data file with a fixed use. Answers 7 and 10 say
// whether there is a spouse and whether there are children; 8 and 12 name
// them.
constexpr int kWillName = 1;        // the name in the will's title line
constexpr int kState = 3;           // its first five letters choose the state codes
constexpr int kMarried = 7;         // "Y" or not; with kHasChildren into kSpouseOrChildren
constexpr int kSpouse = 8;          // the spouse's name; holding " AND ": the plural phrases
constexpr int kHasChildren = 10;    // "Y" or not
constexpr int kCaseChoice = 11;     // "1", "2" or "3": the kind of case code
constexpr int kChildren = 12;       // the children's names; holding " AND ": the plural phrases
constexpr int kChoice1Detail = 23;  // "1" or not, for case choice "1"
constexpr int kChoice2Detail = 24;  // "1" or not, for case choice "2"
constexpr int kCaseFilled = 25;     // blank or not: which of the two codes a choice gives
// Either of the two "Y" makes kList1InUse when list 1 has entries.
constexpr std::array<int, 2> kList1Wanted = {31, 52};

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
constexpr int kSpouseOrChildren = 60;   // kMarried or kHasChildren is "Y"
constexpr int kSpouseAndChildren = 61;  // kMarried and kHasChildren are "Y"
constexpr int kCaseCode = 63;        // "1".."8" or "X"
constexpr int kStateCode = 66;       // "C", "T" or "O"
constexpr int kPhrasePersons = 67;   // "each of the following persons" / "the following person"
constexpr int kPhraseThese = 68;     // "these persons" / "this person"
constexpr int kPhraseBequests = 69;  // "These bequests are" / "This bequest is"
constexpr int kList1InUse = 70;      // see kList1Wanted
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
constexpr int kFirstDerived = kSpouseOrChildren;
constexpr int kLastDerived = kTextFileTarget;
constexpr int kUnusedDerived = 64;
constexpr bool isFilled(int n) {
  return (n >= kFirstAnswerLine && n <= kLastAnswerLine) ||
         (n >= kFirstDerived && n <= kLastDerived && n != kUnusedDerived);
}

}  // namespace willasm::slot
