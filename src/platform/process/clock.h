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

// A clock that always reads the same moment: a preview with a date and
// time given, a test.
class FixedClock : public Clock {
 public:
  explicit FixedClock(DateTime t) : t_(t) {}
  DateTime now() override { return t_; }

 private:
  DateTime t_;
};

// The system's clock, in the local time zone.
class SystemClock : public Clock {
 public:
  DateTime now() override;
};

}  // namespace willasm::platform
