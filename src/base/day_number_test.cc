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

TEST(DayNumberTest, TodayComesFromTheLocalDateOnly) {
  setClockForTesting(morning, nullptr);
  DayNumber early;
  setClockForTesting(evening, nullptr);
  DayNumber late;
  setClockForTesting(nullptr, nullptr);
  EXPECT_EQ(early.n, 2451544);
  EXPECT_EQ(late.n, early.n);
}

}  // namespace
}  // namespace nw
