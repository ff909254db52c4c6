// Article numbers: FIRST .. NINETY-NINTH.
#pragma once

#include <string>

namespace willasm {

// The ordinal word of n, 1..99. The hundredth and later articles have no
// word: error 9.
std::string ordinalWord(int n);

}  // namespace willasm
