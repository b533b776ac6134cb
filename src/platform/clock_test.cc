#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace nw {
namespace {

TEST(Clock, SystemClockAgreesWithTheStandardLibrary) {
  std::time_t before = std::time(nullptr);
  CalendarTime calendar = calendarNow();
  LocalDateTime local = localNow();
  std::time_t after = std::time(nullptr);

  EXPECT_GE(calendar.seconds, static_cast<int64_t>(before) - 1);
  EXPECT_LE(calendar.seconds, static_cast<int64_t>(after) + 1);
  EXPECT_GE(calendar.microseconds, 0);
  EXPECT_LT(calendar.microseconds, 1000000);

  // The local fields, compared in seconds to absorb a minute or day turning.
  std::tm* expected = std::localtime(&after);
  ASSERT_NE(expected, nullptr);
  std::tm got = {};
  got.tm_year = local.year - 1900;
  got.tm_mon = local.month - 1;
  got.tm_mday = local.day;
  got.tm_hour = local.hour;
  got.tm_min = local.minute;
  got.tm_sec = local.second;
  got.tm_isdst = expected->tm_isdst;
  std::time_t gotTime = std::mktime(&got);
  EXPECT_GE(gotTime, before - 1);
  EXPECT_LE(gotTime, after + 1);
}

TEST(Clock, SleepWaitsAtLeastItsTime) {
  CalendarTime start = calendarNow();
  sleepMilliseconds(50);
  CalendarTime end = calendarNow();
  int64_t elapsed =
      (end.seconds - start.seconds) * 1000000 + (end.microseconds - start.microseconds);
  EXPECT_GE(elapsed, 45000);  // the wall clock may step by a scheduler tick
}

}  // namespace
}  // namespace nw
