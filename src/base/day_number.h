// Calendar days on one continuous scale: the Julian Day Number minus one, so
// that the age of a date is a plain subtraction. The point data file stores
// these numbers as they are.
#pragma once

#include <cstdint>

namespace nw {

struct DayNumber {
  int32_t n;

  DayNumber() { setToday(); }
  explicit DayNumber(int32_t value) : n(value) {}

  // n becomes the day number of today's local date.
  void setToday();
  // The day number of a Gregorian date; the arguments are not validated.
  static int32_t fromDate(int year, int month, int day);
};

}  // namespace nw
