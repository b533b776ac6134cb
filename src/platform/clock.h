// The local date and time and the calendar time, from the system clock or,
// in tests, from a fixed source.
#pragma once

#include <cstdint>

namespace nw {

struct LocalDateTime {
  int year;    // full year
  int month;   // 1 to 12
  int day;     // 1 to 31
  int hour;    // 0 to 23
  int minute;  // 0 to 59
  int second;  // 0 to 60
};

struct CalendarTime {
  int64_t seconds;       // since 1970-01-01 00:00:00 UTC
  int32_t microseconds;  // 0 to 999999
};

LocalDateTime localNow();
CalendarTime calendarNow();

// Tests fix the clock; null restores the system clock.
using LocalNowFn = LocalDateTime (*)();
using CalendarNowFn = CalendarTime (*)();
void setClockForTesting(LocalNowFn local, CalendarNowFn calendar);

// Waits for ms milliseconds.
void sleepMilliseconds(int ms);

}  // namespace nw
