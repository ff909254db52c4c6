// Article numbers: FIRST .. NINETY-NINTH.
#pragma once

#include <string>

namespace willasm {

// The most articles a document holds: the ordinal words end there.
constexpr int kMaxArticles = 99;

// The ordinal word of n, 1..kMaxArticles. The articles after those have no
// word: error 9.
std::string ordinalWord(int n);

}  // namespace willasm
