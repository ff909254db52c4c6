// Signed 16-bit arithmetic for counters and numbers read from files.
// A result outside -32768..32767 is the overflow failure (error 6).
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"

namespace willasm {

using int16 = std::int16_t;

// The overflow failure for value; what: the number in words ("the page
// number"), for the message.
[[noreturn]] [[gnu::noinline, gnu::cold]] inline void raiseOutOf16(long long value, const char* what) {
  raiseError(kErrOverflow, "", std::string(what) + " out of range: " + std::to_string(value));
}

inline int16 checked16(long long value, const char* what = "a counter") {
  if (value < -32768 || value > 32767) raiseOutOf16(value, what);
  return static_cast<int16>(value);
}

inline int16 add16(int16 a, long long b, const char* what = "a counter") {
  return checked16(a + b, what);
}

}  // namespace willasm
