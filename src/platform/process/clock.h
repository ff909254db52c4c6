#pragma once

namespace willasm::platform {

struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local date and time of day.
  virtual DateTime now() = 0;
};

}  // namespace willasm::platform
