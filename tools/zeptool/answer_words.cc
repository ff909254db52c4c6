#include "zeptool/answer_words.h"

#include "casedata/answer_slots.h"
#include "casedata/derived.h"
#include "platform/error.h"
#include "zeptool/checker.h"
#include "zeptool/source_format.h"
#include "zeptool/tool_files.h"

namespace willasm::zeptool {

namespace {

// The use the program gives an answer line, or nothing.
std::string lineUse(int n) {
  switch (n) {
    case slot::kWillName: return "the name in the will's title line";
    case slot::kState: return "the state: its first five letters give answers 66, 71 and 72";
    case slot::kMarried: return "\"Y\" when there is a spouse (with answer 10: answers 60 and 61)";
    case slot::kSpouse:
      return "the spouse's name (holding \" and \" in any letter case: the plural "
             "phrases, answers 67 to 69)";
    case slot::kHasChildren: return "\"Y\" when there are children (with answer 7: answers 60 and 61)";
    case slot::kCaseChoice: return "the choice \"1\", \"2\" or \"3\" the case code (answer 63) is made of";
    case slot::kChildren:
      return "the children's names (holding \" and \" in any letter case: the plural "
             "phrases, answers 67 to 69)";
    case slot::kChoice1Detail: return "for case choice \"1\": \"1\" or not, for the case code";
    case slot::kChoice2Detail: return "for case choice \"2\": \"1\" or not, for the case code";
    case slot::kCaseFilled: return "blank or not: which of two case codes a choice gives";
    default: break;
  }
  for (int wanted : slot::kList1Wanted)
    if (n == wanted) return "\"Y\" (with entries in list 1) makes answer 70 \"Y\"";
  return "";
}

// The entry list whose slot holds answer n, or -1.
int entryListOf(int n) {
  for (int list = 0; list < 2; ++list)
    if (n >= slot::entrySlot(list, 0) && n <= slot::entrySlot(list, kEntryFields - 1)) return list;
  return -1;
}

std::string derivedInWords(int n) {
  switch (n) {
    case slot::kSpouseOrChildren: return "\"Y\" when answer 7 or answer 10 is \"Y\", else \"N\"";
    case slot::kSpouseAndChildren: return "\"Y\" when answers 7 and 10 are both \"Y\", else \"N\"";
    case slot::kList0Code:
      return "the code of the current entry of list 0, \"1\" to \"9\" or \"X\", from its fields 2 "
             "to 5; some entries leave the code of the one before";
    case slot::kCaseCode:
      return "the case code, \"1\" to \"8\" or \"X\", from answers 11, 23, 24 and 25";
    case slot::kList1KindTwoSeen:
      return "\"Y\" from the first entry of list 1 whose field 1 is \"2\" on, for the rest of the run";
    case slot::kStateCode:
      return "the state code: \"C\" for a state beginning CALIF, \"T\" for TEXAS, else \"O\"";
    case slot::kPhrasePersons:
      return "\"each of the following persons\" (plural) or \"the following person\"";
    case slot::kPhraseThese: return "\"these persons\" (plural) or \"this person\"";
    case slot::kPhraseBequests: return "\"These bequests are\" (plural) or \"This bequest is\"";
    case slot::kList1InUse:
      return "\"Y\" when answer 31 or 52 is \"Y\" and list 1 has entries, else \"N\"";
    case slot::kOtherState: return "\"N\" for a state beginning CALIF or TEXAS, else \"Y\"";
    case slot::kNewHState: return "\"Y\" for a state beginning NEW H, else \"N\"";
    case slot::kList1Code:
      return "the code of the current entry of list 1, \"1\", \"2\" or empty, from its fields 1, 3 "
             "and 6; some entries leave the code of the one before";
    case slot::kTextFileTarget: return "\"Y\" when the run writes Will.TXT, else \"N\"";
    default: return "";
  }
}

bool perEntry(int n) {
  return n == slot::kList0Code || n == slot::kList1Code || n == slot::kList1KindTwoSeen;
}

}  // namespace

std::string answerInWords(int n) {
  std::string head = "answer " + std::to_string(n);
  if (n < 0 || n >= kAnswerCount) return head + ": none; " + answersRange() + ", so it reads as empty";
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
  std::string derived = derivedInWords(n);
  if (!derived.empty()) return head + ", worked out by the run: " + derived;
  return head + ": always empty; no line of WillData.ZEP and no worked-out value fills it";
}

std::optional<CaseData> readCaseAnswers(const std::string& dir, std::string* why) {
  platform::FileSystem folder(dir);
  std::optional<std::string> name = folder.resolve("WillData.ZEP");
  if (!name) {
    if (why) *why = folder.path("WillData.ZEP") + ": file not found";
    return std::nullopt;
  }
  try {
    CaseData c;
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
  if (list >= 0 && c.entryCounts[list] > 0) {
    int field = n - slot::entrySlot(list, 0);
    std::string out = quoted(c.answer(n)) + " outside the list's blocks; entries of list " +
                      std::to_string(list) + ":";
    for (int e = 1; e <= c.entryCounts[list] && e <= kEntryCapacity; ++e)
      out += (e > 1 ? ", " : " ") + quoted(c.entryLists[list][e][field]);
    return out;
  }
  if (perEntry(n)) return "worked out entry by entry as a block repeats over its list";
  return quoted(c.answer(n));
}

}  // namespace willasm::zeptool
