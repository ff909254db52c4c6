// Signed 16-bit arithmetic for counters and numbers read from files.
// A result outside -32768..32767 is the overflow failure (error 6).
#pragma once

#include <cstdint>

#include "platform/error.h"

namespace willasm {

using int16 = std::int16_t;

inline int16 checked16(long long value) {
  if (value < -32768 || value > 32767)
    raiseError(kErrOverflow, "", "overflow");
  return static_cast<int16>(value);
}

inline int16 add16(int16 a, long long b) { return checked16(a + b); }

}  // namespace willasm
