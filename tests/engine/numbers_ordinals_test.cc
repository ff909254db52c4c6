/*
 * Checks rounding, the reading of number fields from text, centring and ordinal words, by
 * comparing results with fixed expected values. The tests share no state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "engine/numbers.h"
#include "engine/ordinals.h"
#include "platform/error.h"

namespace willasm {
namespace {

// A half goes to the even neighbour: 2.5 gives 2 but 3.5 gives 4, and -1.5 gives -2.
TEST(Numbers, RoundHalfEven) {
  std::pair<double, long long> cases[] = {{1.5, 2}, {2.5, 2}, {3.5, 4}, {4.5, 4},  {17.5, 18},
                                          {18.5, 18}, {30.67, 31}, {-0.5, 0}, {-1.5, -2}, {0.49, 0}};
  for (auto [v, r] : cases) EXPECT_EQ(roundHalfEven(v), r) << v;
}

// Reading stops at the first character that cannot continue the number, so "5x" gives 5, and text
// that does not start with one gives 0. A sign counts here: "-1" gives -1.
TEST(Numbers, TwoCharacterCodeNumbers) {
  std::pair<const char*, int> cases[] = {
      {"05", 5}, {" 5", 5}, {"5x", 5}, {"12", 12}, {"", 0},   {"xx", 0}, {"  ", 0},
      {"-1", -1}, {"+7", 7}, {"5.", 5}, {".5", 0},  {"99", 99}, {"x5", 0},
  };
  for (auto [t, n] : cases) EXPECT_EQ(readCodeNumber(t), n) << '"' << t << '"';
}

// Unlike a code number, a length is not read as negative: "-12" gives 0. A blank after a digit
// ends it, so "3 6" gives 3.
TEST(Numbers, LengthField) {
  std::pair<const char*, int> cases[] = {{" 36", 36}, {"036", 36}, {"  0", 0}, {"   ", 0},
                                         {"3 6", 3},  {"999", 999}, {"ab1", 0}, {" 7x", 7},
                                         {"  5", 5},  {"1 5", 1},   {" 5 ", 5}, {"x12", 0},
                                         {"-12", 0},  {" 12", 12},  {"12", 12}};
  for (auto [t, n] : cases) EXPECT_EQ(readLengthField(t), n) << '"' << t << '"';
}

TEST(Numbers, CentreText) {
  // (65 - 32) / 2 + 1 = 17.5 rounds to 18 blanks.
  EXPECT_EQ(centreText(std::string(32, 'x'), 65), std::string(18, ' ') + std::string(32, 'x'));
  EXPECT_EQ(centreText(std::string(20, 'x'), 65), std::string(24, ' ') + std::string(20, 'x'));
  // (6 - 1) / 2 + 1 = 3.5 gives 4; (5 - 2) / 2 + 1 = 2.5 gives 2.
  EXPECT_EQ(centreText("a", 6), "    a");
  EXPECT_EQ(centreText("ab", 5), "  ab");
  // Text wider than the line comes back unchanged.
  EXPECT_EQ(centreText(std::string(70, 'x'), 65), std::string(70, 'x'));
}

TEST(Ordinals, WordsForEveryPattern) {
  std::pair<int, const char*> cases[] = {
      {1, "FIRST"},         {2, "SECOND"},        {3, "THIRD"},          {4, "FOURTH"},
      {5, "FIFTH"},         {8, "EIGHTH"},        {9, "NINTH"},          {10, "TENTH"},
      {11, "ELEVENTH"},     {12, "TWELFTH"},      {13, "THIRTEENTH"},    {19, "NINETEENTH"},
      {20, "TWENTIETH"},    {21, "TWENTY-FIRST"}, {22, "TWENTY-SECOND"}, {23, "TWENTY-THIRD"},
      {24, "TWENTY-FOURTH"}, {30, "THIRTIETH"},   {32, "THIRTY-SECOND"}, {40, "FORTIETH"},
      {45, "FORTY-FIFTH"},  {53, "FIFTY-THIRD"},  {67, "SIXTY-SEVENTH"}, {80, "EIGHTIETH"},
      {88, "EIGHTY-EIGHTH"}, {90, "NINETIETH"},   {99, "NINETY-NINTH"},
  };
  for (auto [n, w] : cases) EXPECT_EQ(ordinalWord(n), w) << n;
  // 99 is the last number with a word in the table; 100 must throw, and reaching ADD_FAILURE means
  // it did not.
  try {
    ordinalWord(100);
    ADD_FAILURE();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kErrSubscript);
  }
}

}  // namespace
}  // namespace willasm
