/*
 * Builds an ordinal word from stems and endings, so that 1 to 99 need only two short tables; a
 * number outside that range raises an error before either table is indexed.
 */
#include "engine/ordinals.h"

#include <array>

#include "platform/error.h"

namespace willasm {
namespace {
const std::array<const char*, 21> kOrdinalWords = {
    "",         "FIRST",    "SECOND",    "THIRD",     "FOUR",     "FIF",     "SIX",
    "SEVEN",    "EIGH",     "NIN",       "TEN",       "ELEVEN",   "TWELF",   "THIRTEEN",
    "FOURTEEN", "FIFTEEN",  "SIXTEEN",   "SEVENTEEN", "EIGHTEEN", "NINETEEN", "TWENTIE"};
const std::array<const char*, 10> kTensWords = {
    "", "", "TWENT", "THIRT", "FORT", "FIFT", "SIXT", "SEVENT", "EIGHT", "NINET"};
}  // namespace

std::string ordinalWord(int n) {
  if (n < 1 || n > kMaxArticles)
    raiseError(kErrSubscript, "",
               "more than " + std::to_string(kMaxArticles) + " articles in one document");
  int t = n / 10, u = n - 10 * t;
  std::string w;
  if (t > 1) {
    w = kTensWords[t];
    if (u == 0) {
      w += "IETH";
    } else {
      // 42 gives "FORTY-SECOND" and 45 "FORTY-FIFTH": units 1 to 3 are whole words already.
      w += "Y-";
      w += kOrdinalWords[u];
      if (u > 3) w += "TH";
    }
  } else {
    w = kOrdinalWords[n];
    // The test of t gives 10 to 13 their "TH", though their last digit is 3 or less.
    if (u > 3 || t != 0) w += "TH";
  }
  return w;
}

}  // namespace willasm
