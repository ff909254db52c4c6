#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/conditions.h"
#include "engine/inline_codes.h"
#include "engine/substitution.h"
#include "platform/error.h"

namespace willasm {
namespace {

TEST(Conditions, CodesAgainstAnswers) {
  CaseData c;
  c.answers[1] = "Y";
  c.answers[2] = "Yes";
  c.answers[3] = "y";
  c.answers[4] = "N";
  c.answers[5] = "*BLANK*";
  c.answers[12] = "Y";
  struct Case {
    const char* code;
    bool holds;
  } cases[] = {
      {"IF01=Y", true},  {"IF02=Y", false}, {"IF03=Y", false}, {"IF04=~", true},
      {"IF05=~", false}, {"IF06=~", false}, {"IF12 Y", true},  {"IF 1=Y", true},
      {"IFxx=~", false},  // no digits: answer 0, always empty
      {"IF06=", true},    // no value: holds only for an empty answer
      {"IF01=", false},   {"IF99=~", false}, {"IF-1=~", false}, {"IF81=", true},
  };
  for (const Case& k : cases) EXPECT_EQ(conditionHolds(k.code, c), k.holds) << k.code;
  EXPECT_TRUE(blockConditionHolds("if01=N", c));
  EXPECT_TRUE(blockConditionHolds("      ", c));
  EXPECT_TRUE(blockConditionHolds("", c));
  EXPECT_FALSE(blockConditionHolds("IF01=N", c));
}

TEST(Substitution, References) {
  CaseData c;
  c.answers[1] = "one";
  c.answers[2] = "two";
  c.answers[5] = "Y";
  c.answers[6] = "#07";    // with the "@" before it, a new reference
  c.answers[7] = "seven";
  c.answers[8] = "@#07!";  // a reference inside an answer is expanded too
  // answers[3] is empty: an "@" before its reference meets what follows.
  std::pair<const char*, const char*> cases[] = {
      {"to @#05 of", "to Y of"},  {"@#5x", "Y"},          {"end @#", "end "},
      {"@#01@#02", "onetwo"},     {"a @#99 b", "a  b"},   {"@#-1.", "."},
      {"@@#06", "seven"},        {"x@#08", "xseven!"},   {"@#0", ""},
      {"no refs", "no refs"},     {"@ # 01", "@ # 01"},
      {"@@#03#01", "one"},        {"@#01@@#03#02!", "onetwo!"},
      {"@#01 @#06 @#02", "one #07 two"}, {"@#01@@#06", "oneseven"},
      {"@#02@#08 @#01@#0", "twoseven! one"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(expandReferences(in, c), out) << in;
}

// The references of text replaced one at a time: after each, the search
// for the next goes on one character before what was put in.
std::string expandedOneByOne(std::string s, const CaseData& c) {
  std::size_t pos = 0;
  for (;;) {
    std::size_t at = s.find("@#", pos);
    if (at == std::string::npos) return s;
    std::string digits = s.substr(at + 2, 2);
    s.replace(at, 2 + digits.size(), c.answer(referenceAnswer(digits)));
    pos = at > 0 ? at - 1 : 0;
  }
}

// Texts of references, stray "@" and "#", and answers that are empty, that
// hold a "#" or an "@", or refer on.
TEST(Substitution, GivesWhatReplacingOneByOneGives) {
  CaseData c;
  c.answers[1] = "one";
  c.answers[2] = "#01";
  c.answers[3] = "@";
  c.answers[4] = "x@#01";
  c.answers[6] = "Y";
  static const char* kPieces[] = {"@", "#", "@#", "@#0", "1", "4", "6", " ", "w", "@#05",
                                  "@#01", "@#02", "@#03", "@#04", "@#06", "#0", "##"};
  std::uint32_t seed = 7;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int i = static_cast<int>(round % 12); i >= 0; --i) {
      seed = seed * 1103515245u + 12345u;
      text += kPieces[(seed >> 16) % (sizeof kPieces / sizeof *kPieces)];
    }
    ASSERT_EQ(expandReferences(text, c), expandedOneByOne(text, c)) << '"' << text << '"';
  }
}

TEST(Substitution, RunawayExpansionIsError14) {
  CaseData c;
  c.answers[1] = "again @#01";   // refers to itself
  c.answers[2] = "@#03";
  c.answers[3] = "@#02";         // two that refer to each other
  c.answers[4] = std::string(600000, 'x') + "@#04";  // grows fast
  c.answers[5] = "Y";
  std::string tooMany;
  for (int i = 0; i <= kMaxReplacements; ++i) tooMany += "@#05";
  for (const std::string& text : {std::string("@#01"), std::string("@#02"), std::string("@#04"),
                                  tooMany}) {
    try {
      expandReferences(text, c);
      ADD_FAILURE() << text.substr(0, 12);
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kErrTextSpace) << text.substr(0, 12);
    }
  }
}

TEST(Substitution, LongChainsStayLinear) {
  // 10,000 replacements, each bringing in a 100-byte answer with one more
  // reference at its end: a rescan from the front after each would take
  // about 5e9 steps; the expansion must be quick.
  CaseData c;
  c.answers[9] = std::string(96, 'z') + "@#09";
  std::string text = "@#09";
  try {
    expandReferences(text, c);
    ADD_FAILURE();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kErrTextSpace);
  }
  c.answers[9] = std::string(96, 'z');
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "@#09";
  EXPECT_EQ(expandReferences(many, c).size(), 960000u);
}

}  // namespace
}  // namespace willasm
