// ASCII letter case: the letters fold, nothing else does.
#include "platform/ascii.h"

#include <gtest/gtest.h>

namespace willasm {
namespace {

TEST(Ascii, OnlyTheLettersFold) {
  EXPECT_EQ(upperAscii("will.zep Az09 [@`{~]"), "WILL.ZEP AZ09 [@`{~]");
  EXPECT_EQ(lowerAscii("WILL.ZEP Az09 [@`{~]"), "will.zep az09 [@`{~]");
  // Bytes above 127 (code page 437 letters) and the signs 32 apart from a
  // letter's neighbours stay as they are.
  const std::string high = "\x82\x90\xa4\xa5";
  EXPECT_EQ(upperAscii(high), high);
  EXPECT_EQ(lowerAscii(high), high);
  struct {
    const char *a, *b;
    bool equal;
  } cases[] = {
      {"Will.TXT", "WILL.txt", true}, {"", "", true},      {"INSTR.ZEP", "instr.zep", true},
      {"@", "`", false},              {"[", "{", false},   {"\x82", "\x90", false},
      {"will", "wills", false},       {"a b", "A", false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(equalIgnoringAsciiCase(k.a, k.b), k.equal) << k.a << " / " << k.b;
}

}  // namespace
}  // namespace willasm
