/*
 * Converts between calendar dates and day numbers in integer arithmetic alone; today's local date
 * goes through the same conversion.
 */
#include "base/day_number.h"

#include "platform/clock.h"

namespace nw {

DayNumber DayNumber::today() {
  LocalDateTime now = localNow();
  return DayNumber(fromDate(now.year, now.month, now.day));
}

int32_t DayNumber::fromDate(int year, int month, int day) {
  int32_t y = year;
  int32_t m = month;
  // January and February count as months 13 and 14 of the year before, which puts the leap day
  // last. 2000-01-01 gives 730134 + 428 + 1 + 1720994 - 13 = 2451544.
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  int32_t a = y / 100;
  int32_t b = 2 - a + a / 4;
  uint32_t k = (1461u * static_cast<uint32_t>(y)) >> 2;
  uint32_t l = (306001u * static_cast<uint32_t>(m + 1)) / 10000u;
  uint32_t sum = k + l + static_cast<uint32_t>(day) + 1720994u + static_cast<uint32_t>(b);
  return static_cast<int32_t>(sum);
}

bool dateOfDayNumber(int32_t dayNumber, CalendarDate& date) {
  // 1721425 is 0001-01-01 and 5373483 is 9999-12-31 as day numbers.
  if (dayNumber < 1721425 || dayNumber > 5373483) return false;
  // The Julian Day Number to the Gregorian calendar (Fliegel and Van Flandern).
  int64_t l = int64_t(dayNumber) + 1 + 68569;
  int64_t n = 4 * l / 146097;
  l -= (146097 * n + 3) / 4;
  int64_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  int64_t j = 80 * l / 2447;
  date.day = static_cast<int>(l - 2447 * j / 80);
  // j counts months from March, so 11 and 12 make l 1, which wraps them to January and February
  // and carries the year.
  l = j / 11;
  date.month = static_cast<int>(j + 2 - 12 * l);
  date.year = static_cast<int>(100 * (n - 49) + i + l);
  return true;
}

}  // namespace nw
