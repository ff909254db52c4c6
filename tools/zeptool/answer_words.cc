/*
 * Describes in English where a numbered answer comes from, and tells what it holds in one case
 * folder. answerInWords sorts a number into one of four outcomes: out of range, a line of
 * WillData.ZEP, a value worked out by the run, or always empty. readCaseAnswers loads and derives
 * a CaseData, which answerValueInCase then takes along with a number. Both descriptions rely on
 * entryListOf, so a number described as an entry field is also the one shown entry by entry.
 * Nothing is kept between calls.
 */
#include "zeptool/answer_words.h"

#include <algorithm>
#include <array>
#include <vector>

#include "casedata/answer_slots.h"
#include "casedata/derived.h"
#include "output/output_streams.h"
#include "platform/ascii.h"
#include "platform/error.h"
#include "zeptool/checker.h"
#include "zeptool/source_format.h"
#include "zeptool/tool_files.h"

namespace willasm::zeptool {

namespace {

// The words are put together from the answer slots and the derivation's own
// values, so that they follow any change of either.

std::string number(int n) { return std::to_string(n); }
std::string yes() { return quoted(kYes); }
std::string no() { return quoted(kNo); }

// Numbers in words: "2 to 5" for three or more in a row, else "1, 3 and 6".
std::string numbers(std::vector<int> ns) {
  std::sort(ns.begin(), ns.end());
  // The numbers have to be distinct for this test: 2, 3, 4, 5 spans 5 - 2 + 1 = 4, the same as the
  // count, while 1, 3, 6 spans 6 against a count of 3. The size is tested first so that an empty
  // list never reaches front() or back(); it gives an empty string.
  bool inARow = ns.size() >= 3 && ns.back() - ns.front() + 1 == static_cast<int>(ns.size());
  if (inARow) return number(ns.front()) + " to " + number(ns.back());
  std::string out;
  // The separator goes in front of each number. The test for the first one must stay ahead of the
  // test for the last, since a lone number is both and must get no " and ".
  for (std::size_t i = 0; i < ns.size(); ++i)
    out += (i == 0 ? "" : i + 1 == ns.size() ? " and " : ", ") + number(ns[i]);
  return out;
}

// Zero reads "no" and 9 reads "nine"; from 10 on the count is written in digits.
std::string countInWords(std::size_t n) {
  constexpr std::array<const char*, 10> kWords = {"no",  "one", "two",   "three", "four",
                                                  "five", "six", "seven", "eight", "nine"};
  return n < kWords.size() ? kWords[n] : std::to_string(n);
}

std::string pluralPhraseAnswers() {
  std::vector<int> ns;
  for (const PluralPhrase& p : kPluralPhrases) ns.push_back(p.answer);
  return "answers " + numbers(ns);
}

std::string spouseOrChildrenAnswers() {
  return "answers " + numbers({slot::kSpouseOrChildren, slot::kSpouseAndChildren});
}

std::string pluralWhenNamed(const std::string& whose) {
  return whose + " (holding " + quoted(lowerAscii(kPluralMarker)) +
         " in any letter case: the plural phrases, " + pluralPhraseAnswers() + ")";
}

// The use the program gives an answer line, or nothing.
std::string lineUse(int n) {
  using namespace slot;
  // Cases that return here win over the list 1 check below the switch. An empty result tells
  // answerInWords to name the line without a use.
  switch (n) {
    case kWillName: return "the name in the will's title line";
    case kState:
      return "the state: its first " + countInWords(kStatePrefixLength) + " letters give answers " +
             numbers({kStateCode, kOtherState, kNewHState});
    case kMarried:
      return yes() + " when there is a spouse (with answer " + number(kHasChildren) + ": " +
             spouseOrChildrenAnswers() + ")";
    case kSpouse: return pluralWhenNamed("the spouse's name");
    case kHasChildren:
      return yes() + " when there are children (with answer " + number(kMarried) + ": " +
             spouseOrChildrenAnswers() + ")";
    case kCaseChoice:
      return "the choice " + quoted(kCaseChoice1) + ", " + quoted(kCaseChoice2) + " or " +
             quoted(kCaseChoice3) + " the case code (answer " + number(kCaseCode) + ") is made of";
    case kChildren: return pluralWhenNamed("the children's names");
    case kChoice1Detail:
      return "for case choice " + quoted(kCaseChoice1) + ": " + quoted(kFirstPairDetail) +
             " or not, for the case code";
    case kChoice2Detail:
      return "for case choice " + quoted(kCaseChoice2) + ": " + quoted(kFirstPairDetail) +
             " or not, for the case code";
    case kCaseFilled: return "blank or not: which of two case codes a choice gives";
    default: break;
  }
  for (int wanted : kList1Wanted)
    if (n == wanted)
      return yes() + " (with entries in list 1) makes answer " + number(kList1InUse) + " " + yes();
  return "";
}

// The entry list whose slot holds answer n, or -1.
int entryListOf(int n) {
  // Both ends of the range belong to the entry. Callers subtract the slot of field 0 to get a
  // field number, so an entry's fields must keep consecutive slots in field order.
  for (int list = 0; list < 2; ++list)
    if (n >= slot::entrySlot(list, 0) && n <= slot::entrySlot(list, kEntryFields - 1)) return list;
  return -1;
}

std::string stateBeginning(std::string_view prefix) {
  return "for a state beginning " + std::string(prefix);
}

std::string derivedInWords(int n) {
  using namespace slot;
  // The phrase answers come from a table, so they are looked up before the switch over the fixed
  // slots.
  for (const PluralPhrase& p : kPluralPhrases)
    if (n == p.answer) return quoted(p.plural) + " (plural) or " + quoted(p.single);
  switch (n) {
    case kSpouseOrChildren:
      return yes() + " when answer " + number(kMarried) + " or answer " + number(kHasChildren) +
             " is " + yes() + ", else " + no();
    case kSpouseAndChildren:
      return yes() + " when answers " + numbers({kMarried, kHasChildren}) + " are both " + yes() +
             ", else " + no();
    case kList0Code:
      return "the code of the current entry of list 0, " + quoted(number(kFirstList0Code)) +
             " to " + quoted(number(kLastList0Code)) + " or " + quoted(kLetterCode) +
             ", from its fields " +
             numbers({kList0Kind1Tested, kList0Kind2Tested, kList0Filled, kList0Kind}) +
             "; some entries leave the code of the one before";
    case kCaseCode:
      return "the case code, " + quoted(number(kFirstCaseCode)) + " to " +
             quoted(number(kLastCaseCode)) + " or " + quoted(kLetterCode) + ", from answers " +
             numbers({kCaseChoice, kChoice1Detail, kChoice2Detail, kCaseFilled});
    case kList1KindTwoSeen:
      return yes() + " from the first entry of list 1 whose field " + number(kList1Kind) + " is " +
             quoted(kList1KindTwo) + " on, for the rest of the run";
    case kStateCode:
      return "the state code: " + quoted(kCaliforniaCode) + " " +
             stateBeginning(kCaliforniaPrefix) + ", " + quoted(kTexasCode) + " for " +
             std::string(kTexasPrefix) + ", else " + quoted(kOtherStateCode);
    case kList1InUse:
      // The wording names exactly two elements of kList1Wanted, whereas lineUse loops over the
      // whole of it; a longer list needs this sentence extended.
      return yes() + " when answer " + number(kList1Wanted[0]) + " or " + number(kList1Wanted[1]) +
             " is " + yes() + " and list 1 has entries, else " + no();
    case kOtherState:
      return no() + " " + stateBeginning(kCaliforniaPrefix) + " or " + std::string(kTexasPrefix) +
             ", else " + yes();
    case kNewHState: return yes() + " " + stateBeginning(kNewHPrefix) + ", else " + no();
    case kList1Code: {
      // std::minmax returns references to its arguments, not copies, so both must be named
      // objects; with temporaries, low and high would dangle.
      auto [low, high] = std::minmax(kList1KindOneCode, kList1KindTwoCode);
      return "the code of the current entry of list 1, " + quoted(low) + ", " + quoted(high) +
             " or empty, from its fields " +
             numbers({kList1Kind, kList1Kind1Tested, kList1Kind2Tested}) +
             "; some entries leave the code of the one before";
    }
    case kTextFileTarget:
      return yes() + " when the run writes " + std::string(kTextFileName) + ", else " + no();
    default: return "";
  }
}

// True for the worked-out answers that follow the entries of a list, for which answerValueInCase
// gives a sentence instead of a value. A new answer of that sort in derivedInWords belongs here
// too.
bool perEntry(int n) {
  return n == slot::kList0Code || n == slot::kList1Code || n == slot::kList1KindTwoSeen;
}

}  // namespace

std::string answerInWords(int n) {
  std::string head = "answer " + std::to_string(n);
  if (n < 0 || n >= kAnswerCount) return head + ": none; " + answersRange() + ", so it reads as empty";
  // File lines are settled before worked-out values, so a number in this range never reaches
  // derivedInWords.
  if (n >= slot::kFirstAnswerLine && n <= slot::kLastAnswerLine) {
    std::string words = head + ": line " + std::to_string(n) + " of WillData.ZEP";
    std::string use = lineUse(n);
    if (!use.empty()) words += ", " + use;
    int list = entryListOf(n);
    if (list >= 0)
      words += "; in a block repeated over list " + std::to_string(list) + " (" +
               (list == 0 ? "##%" : "##^") + "), field " +
               std::to_string(n - slot::entrySlot(list, 0)) + " of the current entry";
    return words;
  }
  // An empty string means no wording exists, and the number is then reported as always empty. A
  // newly derived answer therefore needs its own case in derivedInWords.
  std::string derived = derivedInWords(n);
  if (!derived.empty()) return head + ", worked out by the run: " + derived;
  return head + ": always empty; no line of WillData.ZEP and no worked-out value fills it";
}

// Gives nullopt when the file is missing or a RunError stops the reading or deriving. The reason
// goes into why, which may be null and is left untouched on success.
std::optional<CaseData> readCaseAnswers(const std::string& dir, std::string* why) {
  platform::FileSystem folder(dir);
  std::optional<std::string> name = folder.resolve("WillData.ZEP");
  if (!name) {
    if (why) *why = folder.path("WillData.ZEP") + ": file not found";
    return std::nullopt;
  }
  try {
    CaseData c;
    // Reading comes before deriving, because the worked-out values depend on the answer lines.
    // Exceptions other than RunError pass through to the caller.
    readCaseDataFile(folder.readAll(*name), c);
    deriveCaseValues(c);
    return c;
  } catch (const RunError& e) {
    if (why) *why = folder.path(*name) + ": " + e.cause();
  }
  return std::nullopt;
}

std::string answerValueInCase(const CaseData& c, int n) {
  int list = entryListOf(n);
  // The -1 for "no list" must be ruled out before it is used as an index. With no entries in the
  // list, the answer is shown as a plain value at the end.
  if (list >= 0 && c.entryCounts[list] > 0) {
    int field = n - slot::entrySlot(list, 0);
    std::string out = quoted(c.answer(n)) + " outside the list's blocks; entries of list " +
                      std::to_string(list) + ":";
    // Entries are numbered from 1, and the loop stops at kEntryCapacity even if the count is
    // higher. With a count of 2 it reads entries 1 and 2, putting a space before the first and a
    // comma before the second.
    for (int e = 1; e <= c.entryCounts[list] && e <= kEntryCapacity; ++e)
      out += (e > 1 ? ", " : " ") + quoted(c.entryLists[list][e][field]);
    return out;
  }
  if (perEntry(n)) return "worked out entry by entry as a block repeats over its list";
  return quoted(c.answer(n));
}

}  // namespace willasm::zeptool
