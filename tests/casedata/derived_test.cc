/*
 * Checks the values worked out from the answers of a case, which are stored among the answers
 * themselves under higher numbers. The tests of deriveCaseValues each start from a new CaseData
 * through the helper derived. Those of deriveEntryCodes keep one CaseData over several calls,
 * because a code that an entry does not define stays as the entry before left it; their calls
 * can't be reordered.
 */
#include "casedata/derived.h"

#include <gtest/gtest.h>

namespace willasm {
namespace {

// Sets the given answers in an otherwise empty case, derives, and returns the result. list1 is the
// entry count of list 1; no entries are filled in.
CaseData derived(std::initializer_list<std::pair<int, const char*>> answers, int target = 2,
                 int list1 = 0) {
  CaseData c;
  for (auto& [n, v] : answers) c.answers[n] = v;
  c.outputTarget = static_cast<int16>(target);
  c.entryCounts[1] = static_cast<int16>(list1);
  deriveCaseValues(c);
  return c;
}

TEST(DeriveCaseValues, StateCodes) {
  // The state is matched by its beginning and in any case: cALIFx passes for California, while Cal
  // is too short and gets O like an empty answer. For 72, "new h" is enough, but a second blank
  // between the words breaks the match.
  struct Case {
    const char* state;
    const char *code, *a71, *a72;
  } cases[] = {
      {"California", "C", "N", "N"}, {"cALIFx", "C", "N", "N"}, {"Texas", "T", "N", "N"},
      {"New Hampshire", "O", "Y", "Y"}, {"new h", "O", "Y", "Y"}, {"New  Hampshire", "O", "Y", "N"},
      {"Cal", "O", "Y", "N"}, {"", "O", "Y", "N"},
  };
  for (const Case& k : cases) {
    CaseData c = derived({{3, k.state}});
    EXPECT_EQ(c.answers[66], k.code) << k.state;
    EXPECT_EQ(c.answers[71], k.a71) << k.state;
    EXPECT_EQ(c.answers[72], k.a72) << k.state;
  }
}

TEST(DeriveCaseValues, YesNoCombinationsAndPlural) {
  CaseData both = derived({{7, "Y"}, {10, "Y"}, {8, "Ann"}, {12, "Bob"}});
  EXPECT_EQ(both.answers[60], "Y");
  EXPECT_EQ(both.answers[61], "Y");
  EXPECT_EQ(both.answers[67], "each of the following persons");
  EXPECT_EQ(both.answers[68], "these persons");
  EXPECT_EQ(both.answers[69], "These bequests are");

  // The lower-case y does not count as a yes, so 61 is N. Sandy Anderson holds "and" only inside
  // words and stays one person.
  CaseData one = derived({{7, "Y"}, {10, "y"}, {8, "Sandy Anderson"}});
  EXPECT_EQ(one.answers[60], "Y");
  EXPECT_EQ(one.answers[61], "N");
  EXPECT_EQ(one.answers[67], "the following person");
  EXPECT_EQ(one.answers[68], "this person");
  EXPECT_EQ(one.answers[69], "This bequest is");

  // A separate "and" in any case makes one answer plural; without the blank after it, as in
  // ANDBob, it does not.
  EXPECT_EQ(derived({{8, "Ann aNd Bob"}}).answers[68], "these persons");
  EXPECT_EQ(derived({{12, "Ann AND Bob"}}).answers[68], "these persons");
  EXPECT_EQ(derived({{12, "Ann ANDBob"}}).answers[68], "this person");
  EXPECT_EQ(derived({}).answers[60], "N");
}

TEST(DeriveCaseValues, CaseCode) {
  // Answer 11 picks the answer that decides: 23 for 1, 24 for 2. A filled 25 then gives the odd
  // code and a blank one the even code after it, so 1/1 gives 1 or 2. A single space counts as
  // filled. 8 is also the code when 11 is empty or 4.
  struct Case {
    const char *a11, *a23, *a24, *a25, *code;
  } cases[] = {
      {"1", "1", "", "x", "1"}, {"1", "1", "", "*BLANK*", "2"}, {"1", "1", "", " ", "1"},
      {"1", "2", "", "x", "3"}, {"1", "", "", "", "4"},         {"2", "", "1", "x", "5"},
      {"2", "", "1", "", "6"},  {"2", "", "3", "x", "7"},       {"2", "1", "", "", "8"},
      {"3", "1", "1", "", "X"}, {"4", "1", "1", "x", "8"},      {"", "", "", "", "8"},
  };
  for (const Case& k : cases) {
    CaseData c = derived({{11, k.a11}, {23, k.a23}, {24, k.a24}, {25, k.a25}});
    EXPECT_EQ(c.answers[63], k.code) << k.a11 << "/" << k.a23 << "/" << k.a24 << "/" << k.a25;
  }
}

TEST(DeriveCaseValues, TargetAndTrustFlags) {
  EXPECT_EQ(derived({}, 2).answers[74], "Y");
  EXPECT_EQ(derived({}, 1).answers[74], "N");
  // A yes in 31 is not enough: list 1 must have an entry too.
  EXPECT_EQ(derived({{31, "Y"}}, 2, 0).answers[70], "N");
  EXPECT_EQ(derived({{31, "Y"}}, 2, 1).answers[70], "Y");
  EXPECT_EQ(derived({{52, "Y"}}, 2, 3).answers[70], "Y");
  EXPECT_EQ(derived({{52, "y"}}, 2, 3).answers[70], "N");
}

TEST(DeriveEntryCodes, ListZeroCodesKeepTheLastWhereUndefined) {
  CaseData c;
  // Puts fields 2 to 5 of a list 0 entry where loading would, in answers 16 to 19, and returns the
  // code. c is shared, so each result may depend on the calls before.
  auto entry = [&](const char* f2, const char* f3, const char* f4, const char* f5) {
    c.answers[16] = f2;
    c.answers[17] = f3;
    c.answers[18] = f4;
    c.answers[19] = f5;
    deriveEntryCodes(c, 0);
    return c.answers[62];
  };
  EXPECT_EQ(entry("1", "", "x", "7"), "");  // unchanged from empty
  EXPECT_EQ(entry("2", "", "", "1"), "4");
  // Field 5 is 5 here, and the 4 expected is the one already there from the call before.
  EXPECT_EQ(entry("", "", "", "5"), "4");
  EXPECT_EQ(entry("", "", "", "4"), "9");
  // With field 5 at 1, field 2 chooses the pair 1/2 or 3/4; with 2, field 3 chooses 5/6 or 7/8. A
  // blank field 4 takes the second of the pair.
  EXPECT_EQ(entry("1", "", "x", "1"), "1");
  EXPECT_EQ(entry("1", "", "", "1"), "2");
  EXPECT_EQ(entry("2", "", "x", "1"), "3");
  EXPECT_EQ(entry("", "1", "x", "2"), "5");
  EXPECT_EQ(entry("", "1", "*BLANK*", "2"), "6");
  EXPECT_EQ(entry("", "2", "x", "2"), "7");
  EXPECT_EQ(entry("", "2", "", "2"), "8");
  EXPECT_EQ(entry("", "9", "", "2"), "8");  // field 3 neither 1 nor 2: unchanged
  EXPECT_EQ(entry("", "", "", "3"), "X");
}

TEST(DeriveEntryCodes, ListOneCodesAndStickyFlag) {
  CaseData c;
  c.answers[33] = "2";
  c.answers[35] = "*BLANK*";
  deriveEntryCodes(c, 1);
  // With 33 at 2 and 35 blank no code is set, so 73 is still empty.
  EXPECT_EQ(c.answers[73], "");
  EXPECT_EQ(c.answers[65], "Y");
  c.answers[33] = "1";
  c.answers[38] = "filled";
  deriveEntryCodes(c, 1);
  EXPECT_EQ(c.answers[73], "2");
  EXPECT_EQ(c.answers[65], "Y");
  // The same 33 as in the first call, but with 35 filled it now gives 1.
  c.answers[33] = "2";
  c.answers[35] = "x";
  deriveEntryCodes(c, 1);
  EXPECT_EQ(c.answers[73], "1");
  // 5 has no code of its own: the 1 from the call before stays.
  c.answers[33] = "5";
  deriveEntryCodes(c, 1);
  EXPECT_EQ(c.answers[73], "1");
}

}  // namespace
}  // namespace willasm
