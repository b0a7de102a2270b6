// The system clock and calendar, as the listings read them.
#pragma once

namespace kv {

struct TimeOfDay {
  int hour = 0;    // 0-23
  int minute = 0;  // 0-59
};

struct CalendarDate {
  int year = 1980;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay time_of_day() = 0;
  virtual CalendarDate today() = 0;
};

// The machine's local time.
class SystemClock : public Clock {
 public:
  TimeOfDay time_of_day() override;
  CalendarDate today() override;
};

}  // namespace kv
