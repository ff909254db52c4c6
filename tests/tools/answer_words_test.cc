// The words an author is given for an answer number follow the run's own
// answers and derivation: they name the answers and fields the run goes by,
// and every value the run can work out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "casedata/answer_slots.h"
#include "casedata/derived.h"
#include "zeptool/answer_words.h"

namespace willasm::zeptool {
namespace {

bool isNumber(const std::string& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The words in pieces: outside quotes and inside them, in turn (the first
// piece is outside).
std::vector<std::string> pieces(const std::string& words) {
  std::vector<std::string> out(1);
  for (char c : words) {
    if (c == '"')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// The numbers the words name outside quotes; "A to B" names A to B.
std::set<int> namedNumbers(const std::string& words) {
  std::vector<std::string> p = pieces(words);
  std::string outside;
  for (std::size_t i = 0; i < p.size(); i += 2) outside += p[i] + "\"";
  std::set<int> out;
  for (std::size_t i = 0; i < outside.size();) {
    if (!std::isdigit(static_cast<unsigned char>(outside[i]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    int from = std::stoi(outside.substr(i), &end);
    i += end;
    int to = from;
    bool range = outside.compare(i, 4, " to ") == 0 &&
                 std::isdigit(static_cast<unsigned char>(outside[i + 4]));
    if (range) {
      to = std::stoi(outside.substr(i + 4), &end);
      i += 4 + end;
    }
    for (int n = from; n <= to; ++n) out.insert(n);
  }
  return out;
}

// The values the words give in quotes; "\"1\" to \"8\"" gives 1 to 8, and
// "or empty" the empty text.
std::set<std::string> quotedValues(const std::string& words) {
  std::vector<std::string> p = pieces(words);
  std::set<std::string> out;
  for (std::size_t i = 1; i < p.size(); i += 2) {
    out.insert(p[i]);
    if (i + 2 < p.size() && p[i + 1] == " to " && isNumber(p[i]) && isNumber(p[i + 2]))
      for (int n = std::stoi(p[i]); n < std::stoi(p[i + 2]); ++n) out.insert(std::to_string(n));
  }
  if (words.find("or empty") != std::string::npos) out.insert("");
  return out;
}

TEST(AnswerWords, NameTheAnswersAndFieldsTheRunGoesBy) {
  using namespace slot;
  struct Case {
    int answer;
    std::set<int> names;  // beside the answer itself; 0 and 1 also name the entry lists
  };
  const std::vector<Case> cases = {
      {kState, {kStateCode, kOtherState, kNewHState}},
      {kMarried, {kHasChildren, kSpouseOrChildren, kSpouseAndChildren}},
      {kHasChildren, {kMarried, kSpouseOrChildren, kSpouseAndChildren}},
      {kSpouse, {kPhrasePersons, kPhraseThese, kPhraseBequests}},
      {kChildren, {kPhrasePersons, kPhraseThese, kPhraseBequests}},
      {kCaseChoice, {kCaseCode}},
      {kChoice1Detail, {}},
      {kCaseFilled, {}},
      {kList1Wanted[0], {1, kList1InUse}},
      {kList1Wanted[1], {1, kList1InUse}},
      {kSpouseOrChildren, {kMarried, kHasChildren}},
      {kSpouseAndChildren, {kMarried, kHasChildren}},
      {kCaseCode, {kCaseChoice, kChoice1Detail, kChoice2Detail, kCaseFilled}},
      {kList1InUse, {kList1Wanted[0], kList1Wanted[1], 1}},
      {kList0Code, {0, kList0Kind1Tested, kList0Kind2Tested, kList0Filled, kList0Kind}},
      {kList1Code, {1, kList1Kind, kList1Kind1Tested, kList1Kind2Tested}},
      {kList1KindTwoSeen, {1, kList1Kind}},
      {kStateCode, {}},
      {kPhraseThese, {}},
  };
  for (const Case& c : cases) {
    std::set<int> names = c.names;
    names.insert(c.answer);
    std::string words = answerInWords(c.answer);
    EXPECT_EQ(namedNumbers(words), names) << words;
  }
  // Every value the run works out is told as such.
  for (int n = kFirstDerived; n <= kLastDerived; ++n)
    if (isFilled(n))
      EXPECT_NE(answerInWords(n).find("worked out by the run"), std::string::npos) << n;
}

// Each value the derivation gives an answer, over cases that reach every
// branch of it, is one of those its words give.
TEST(AnswerWords, GiveEveryValueTheRunWorksOut) {
  using namespace slot;
  std::map<int, std::set<std::string>> given;
  auto note = [&](const CaseData& c, std::initializer_list<int> answers) {
    for (int n : answers)
      if (c.answers[n] != "?") given[n].insert(c.answers[n]);
  };
  // Every combination of the values on each axis.
  struct Axis {
    int answer;
    std::vector<std::string> values;
  };
  auto eachCase = [](const std::vector<Axis>& axes, const std::function<void(CaseData&)>& take) {
    std::vector<std::size_t> at(axes.size(), 0);
    for (;;) {
      CaseData c;
      for (int n = 0; n < kAnswerCount; ++n) c.answers[n] = "?";
      for (std::size_t i = 0; i < axes.size(); ++i)
        c.answers[axes[i].answer] = axes[i].values[at[i]];
      take(c);
      std::size_t i = 0;
      while (i < axes.size() && ++at[i] == axes[i].values.size()) at[i++] = 0;
      if (i == axes.size()) return;
    }
  };
  const std::vector<std::string> yesNo = {"Y", "N"};
  eachCase({{kState, {"California", "texas", "New Hampshire", "Oregon"}},
            {kMarried, yesNo},
            {kHasChildren, yesNo},
            {kSpouse, {"Ann", "Ann and Bob"}},
            {kChildren, {"Cy"}},
            {kCaseChoice, {"1", "2", "3", "4"}},
            {kChoice1Detail, {"1", ""}},
            {kChoice2Detail, {"1", ""}},
            {kCaseFilled, {"x", ""}},
            {kList1Wanted[0], yesNo},
            {kList1Wanted[1], {"N"}}},
           [&](CaseData& c) {
             for (int target : {1, 2})
               for (int16 entries : {0, 1}) {
                 c.outputTarget = static_cast<int16>(target);
                 c.entryCounts[1] = entries;
                 deriveCaseValues(c);
                 note(c, {kSpouseOrChildren, kSpouseAndChildren, kCaseCode, kStateCode,
                          kPhrasePersons, kPhraseThese, kPhraseBequests, kList1InUse, kOtherState,
                          kNewHState, kTextFileTarget});
               }
           });
  const std::vector<std::string> kinds = {"1", "2", "3", "4", "5", ""};
  eachCase({{entrySlot(0, kList0Kind), kinds},
            {entrySlot(0, kList0Kind1Tested), {"1", "2", ""}},
            {entrySlot(0, kList0Kind2Tested), {"1", "2", ""}},
            {entrySlot(0, kList0Filled), {"x", ""}}},
           [&](CaseData& c) {
             deriveEntryCodes(c, 0);
             note(c, {kList0Code});
           });
  eachCase({{entrySlot(1, kList1Kind), kinds},
            {entrySlot(1, kList1Kind1Tested), {"x", ""}},
            {entrySlot(1, kList1Kind2Tested), {"x", ""}}},
           [&](CaseData& c) {
             deriveEntryCodes(c, 1);
             note(c, {kList1Code, kList1KindTwoSeen});
           });
  for (const auto& [n, values] : given) {
    std::string words = answerInWords(n);
    std::set<std::string> told = quotedValues(words);
    for (const std::string& v : values)
      EXPECT_TRUE(told.count(v)) << "answer " << n << " can be \"" << v << "\": " << words;
  }
}

}  // namespace
}  // namespace willasm::zeptool
