// Calendar days on one continuous scale: the Julian Day Number minus one, so
// that the age of a date is a plain subtraction. The point data file stores
// these numbers as they are.
#pragma once

#include <cstdint>
#include <string>

namespace nw {

struct CalendarDate {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

struct DayNumber {
  int32_t n = 0;

  DayNumber() = default;
  explicit DayNumber(int32_t value) : n(value) {}

  // The day number of today's local date (platform/clock.h).
  static DayNumber today();
  // The day number of a Gregorian date; the arguments are not validated.
  static int32_t fromDate(int year, int month, int day);
};

// The Gregorian date of a day number: the other way of fromDate. False for a
// number outside the years 1 to 9999.
bool dateOfDayNumber(int32_t dayNumber, CalendarDate& date);

// The day number of a date written YYYY-MM-DD (four, two and two digits,
// nothing before or after), for a date of the years 1 to 9999 that the
// calendar has; false for anything else (2026-02-30, 2026-1-5, a blank).
bool parseDateText(const char* text, int32_t& dayNumber);

// A day number written YYYY-MM-DD; "invalid" outside the years 1 to 9999.
// into has room for the 10 characters and the terminator.
void formatDateText(int32_t dayNumber, char (&into)[11]);
std::string dateText(int32_t dayNumber);

}  // namespace nw
