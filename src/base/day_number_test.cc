/*
 * Pins the conversions between calendar dates, day numbers and YYYY-MM-DD text with fixed
 * reference values, long runs of consecutive days and round trips. fromDate is checked against
 * literal numbers and a separately written leap year rule, and then serves as the yardstick for
 * dateOfDayNumber and formatDateText. The test of today() puts the fixed times of morning and
 * evening in place of the clock, so its result does not depend on the day of the run.
 */
#include "base/day_number.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace nw {
namespace {

TEST(DayNumberTest, ReferenceDates) {
  struct Case {
    int year, month, day;
    int32_t n;
  } cases[] = {
      {1980, 1, 1, 2444239},  {1996, 1, 1, 2450083},   {2000, 1, 1, 2451544},
      {2000, 2, 29, 2451603}, {2000, 3, 1, 2451604},   {2099, 12, 31, 2488068},
      {1, 1, 1, 1721425},     {2026, 12, 22, 2461396},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayNumber::fromDate(c.year, c.month, c.day), c.n)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(DayNumberTest, NeighbouringDaysAreOneApart) {
  EXPECT_EQ(DayNumber::fromDate(2000, 1, 1) - DayNumber::fromDate(1999, 12, 31), 1);
  EXPECT_EQ(DayNumber::fromDate(2000, 3, 1) - DayNumber::fromDate(2000, 2, 29), 1);
  EXPECT_EQ(DayNumber::fromDate(1900, 3, 1) - DayNumber::fromDate(1900, 2, 28), 1);
  // Every day of four centuries, one apart from the day before.
  int32_t previous = DayNumber::fromDate(1799, 12, 31);
  // These 400 years run through both century rules: 1800, 1900 and 2100 have no 29 February, 2000
  // has one.
  for (int year = 1800; year < 2200; ++year) {
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int lengths[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= lengths[month - 1]; ++day) {
        int32_t n = DayNumber::fromDate(year, month, day);
        ASSERT_EQ(n, previous + 1) << year << "-" << month << "-" << day;
        previous = n;
      }
    }
  }
}

LocalDateTime morning() {
  return {2000, 1, 1, 0, 0, 1};
}
LocalDateTime evening() {
  return {2000, 1, 1, 23, 59, 59};
}

// One second after midnight and one second before the next must give the same number, so a time of
// day that leaked into the result would show.
TEST(DayNumberTest, TodayComesFromTheLocalDateOnly) {
  setClockForTesting(morning, nullptr);
  DayNumber early = DayNumber::today();
  setClockForTesting(evening, nullptr);
  DayNumber late = DayNumber::today();
  setClockForTesting(nullptr, nullptr);
  EXPECT_EQ(early.n, 2451544);
  EXPECT_EQ(late.n, early.n);
}

// Made without a date, a day number is 0: it never reads the clock.
TEST(DayNumberTest, DefaultIsZero) {
  EXPECT_EQ(DayNumber().n, 0);
}

// 1721425 and 5373483 are the first and last days accepted; 1721424 and 5373484 lie one day beyond
// them and must be refused.
TEST(DateOfDayNumber, KnownDaysAndTheRangeOfYears) {
  struct Case {
    int32_t day;
    bool ok;
    CalendarDate date;
  } cases[] = {
      {2451544, true, {2000, 1, 1}},
      {2460369, true, {2024, 2, 29}},
      {2440587, true, {1970, 1, 1}},
      {1721425, true, {1, 1, 1}},
      {5373483, true, {9999, 12, 31}},
      {1721424, false, {}},
      {5373484, false, {}},
      {0, false, {}},
      {-5, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    CalendarDate date{};
    ASSERT_EQ(dateOfDayNumber(c.day, date), c.ok);
    // A refused number has no date to compare.
    if (!c.ok) continue;
    EXPECT_EQ(date.year, c.date.year);
    EXPECT_EQ(date.month, c.date.month);
    EXPECT_EQ(date.day, c.date.day);
  }
}

// The days run from 1899-12-01 to 2101-02-28, across the Februaries of 1900, 2000 and 2100.
TEST(DateOfDayNumber, GoesBackToTheDateTheDayNumberCameFrom) {
  for (int32_t day = DayNumber::fromDate(1899, 12, 1); day < DayNumber::fromDate(2101, 3, 1);
       ++day) {
    CalendarDate date;
    ASSERT_TRUE(dateOfDayNumber(day, date));
    ASSERT_EQ(DayNumber::fromDate(date.year, date.month, date.day), day);
  }
}

TEST(DateText, ReadsOnlyWholeCalendarDates) {
  struct Case {
    const char* text;
    bool read;
  } cases[] = {
      {"2026-12-31", true},   {"2024-02-29", true},   {"0001-01-01", true},
      {"9999-12-31", true},   {"2026-02-29", false},  {"2026-02-30", false},
      {"2026-13-01", false},  {"2026-00-10", false},  {"2026-1-05", false},
      {"2026-01-5", false},   {" 2026-01-05", false}, {"2026-01-05 ", false},
      {"0000-01-01", false},  {"2026/01/05", false},  {"", false},
      {"2026-01-05x", false},
  };
  for (const Case& c : cases) {
    // No date that can be read has the number -7, so finding it afterwards proves that a refused
    // text left the output untouched.
    int32_t day = -7;
    EXPECT_EQ(parseDateText(c.text, day), c.read) << c.text;
    if (!c.read) {
      EXPECT_EQ(day, -7) << c.text;
      continue;
    }
    char back[11];
    formatDateText(day, back);
    // Writing the number back must give the same bytes, leading zeros included, as in 0001-01-01.
    EXPECT_STREQ(back, c.text);
  }
}

TEST(DateText, WritesInvalidOutsideTheYears) {
  char text[11];
  formatDateText(0, text);
  EXPECT_STREQ(text, "invalid");
  formatDateText(DayNumber::fromDate(2026, 12, 31), text);
  EXPECT_STREQ(text, "2026-12-31");
}

}  // namespace
}  // namespace nw
