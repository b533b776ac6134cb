/*
 * Converts between calendar dates, day numbers and YYYY-MM-DD text. The day numbers are one below
 * the Julian Day Number, an offset that both directions must share: 1970-01-01 is 2440587. Parsing
 * goes through the number and back to prove that a date exists, and formatting relies on the same
 * range check.
 */
#include "base/day_number.h"

#include <cstdio>

#include "platform/clock.h"

namespace nw {

DayNumber DayNumber::today() {
  LocalDateTime now = localNow();
  return DayNumber(fromDate(now.year, now.month, now.day));
}

int32_t DayNumber::fromDate(int year, int month, int day) {
  int32_t y = year;
  int32_t m = month;
  // January and February count as months 13 and 14 of the year before, so a leap day falls at the
  // end of the counted year.
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  int32_t a = y / 100;
  // The Gregorian century correction: for 2024, a is 20 and b is 2 - 20 + 5 = -13.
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
  // j counts months from March as 1, so l is 1 only for January and February: j = 11 gives month
  // 13 - 12 = 1 and moves the year on by one.
  l = j / 11;
  date.month = static_cast<int>(j + 2 - 12 * l);
  date.year = static_cast<int>(100 * (n - 49) + i + l);
  return true;
}

bool parseDateText(const char* text, int32_t& dayNumber) {
  int fields[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  const char* at = text;
  for (int f = 0; f < 3; ++f) {
    if (f > 0 && *at++ != '-') return false;
    for (int i = 0; i < widths[f]; ++i, ++at) {
      // A text that ends early stops here at its NUL, before at can move past it.
      if (*at < '0' || *at > '9') return false;
      fields[f] = fields[f] * 10 + (*at - '0');
    }
  }
  if (*at != '\0' || fields[0] < 1 || fields[1] < 1 || fields[1] > 12 || fields[2] < 1 ||
      fields[2] > 31)
    return false;
  // A day the month does not have comes back as another date.
  int32_t day = DayNumber::fromDate(fields[0], fields[1], fields[2]);
  CalendarDate date;
  // 2023-02-30 has the same number as 2023-03-02, so the month differs and the text is refused,
  // dayNumber left as it was.
  if (!dateOfDayNumber(day, date) || date.year != fields[0] || date.month != fields[1] ||
      date.day != fields[2])
    return false;
  dayNumber = day;
  return true;
}

void formatDateText(int32_t dayNumber, char (&into)[11]) {
  CalendarDate date;
  if (!dateOfDayNumber(dayNumber, date)) {
    std::snprintf(into, sizeof into, "invalid");
    return;
  }
  // Years 1 to 9999, so each field fits its digits.
  const int fields[3] = {date.year, date.month, date.day};
  const int widths[3] = {4, 2, 2};
  char* at = into;
  for (int f = 0; f < 3; ++f) {
    if (f > 0) *at++ = '-';
    // Digits are written from the right, which gives the leading zeros: month 7 becomes 07.
    for (int i = widths[f] - 1, value = fields[f]; i >= 0; --i, value /= 10)
      at[i] = static_cast<char>('0' + value % 10);
    at += widths[f];
  }
  *at = '\0';
}

std::string dateText(int32_t dayNumber) {
  char text[11];
  formatDateText(dayNumber, text);
  return text;
}

}  // namespace nw
