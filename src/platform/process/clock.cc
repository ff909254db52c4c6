/*
 * Reads the system time, to the second, as local calendar fields.
 */
#include "platform/process/clock.h"

#include <ctime>

namespace willasm::platform {

DateTime SystemClock::now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm_year 124 and tm_mon 0 give 2024 and 1.
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace willasm::platform
