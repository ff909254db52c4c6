#include "engine/inline_codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/mark_search.h"

namespace willasm {
namespace {

TEST(InlineCodes, FoundWhereTheEngineAndTheCheckerLookForThem) {
  struct Case {
    const char* text;
    std::size_t from;
    std::size_t at;
    const char* code;
    std::size_t end;
  } cases[] = {
      {"and%%IF07=Yrest", 0, 3, "IF07=Y", 11},
      {"%%END-IF.", 0, 0, "END-IF", 8},
      {"x%%END ", 0, 1, "END ", 7},   // cut short by the end of the word: the blank is kept
      {"%%", 0, 0, "", 2},
      {"a%%IF01=Yb%%END-IF", 3, 10, "END-IF", 18},
      {"plain", 0, std::string_view::npos, "", 0},
      {"ab", 5, std::string_view::npos, "", 0},
  };
  for (const Case& k : cases) {
    InlineCode c = findInlineCode(k.text, k.from);
    EXPECT_EQ(c.at, k.at) << k.text;
    EXPECT_EQ(c.code, k.code) << k.text;
    if (c.found()) {
      EXPECT_EQ(c.end(), k.end) << k.text;
    }
  }
  EXPECT_TRUE(findInlineCode("%%END-IF").endIf());
  EXPECT_FALSE(findInlineCode("%%END_IF").endIf());
  EXPECT_EQ(conditionAnswer("IF07=Y"), 7);
  EXPECT_EQ(conditionAnswer("I"), 0);
  EXPECT_EQ(conditionValue("IF07=Y"), "Y");
  EXPECT_EQ(conditionValue("IF07="), "");
  EXPECT_EQ(referenceAnswer("5,"), 5);
  EXPECT_EQ(referenceAnswer("O5"), 0);
  EXPECT_EQ(referenceAnswer("123"), 12);
}

// The search sixteen places at a time gives what find gives: marks at and
// across the ends of its blocks, the first byte alone, runs of it, a mark
// cut by the text's end, starts past the mark.
TEST(MarkSearch, GivesWhatFindGives) {
  std::uint32_t seed = 3;
  for (int round = 0; round < 20000; ++round) {
    std::string text(static_cast<std::size_t>(round % 50), 'x');
    for (char& ch : text) {
      seed = seed * 1103515245u + 12345u;
      ch = "x@#%C"[(seed >> 16) % 5];
    }
    for (std::string_view mark : {kReferenceMark, kInlineCodeMark, kCentreMark}) {
      for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{16}, text.size() / 2,
                               text.size(), text.size() + 3}) {
        ASSERT_EQ(findMark(text, mark, from), std::string_view(text).find(mark, from))
            << '"' << text << "\" from " << from;
      }
    }
  }
}

}  // namespace
}  // namespace willasm
