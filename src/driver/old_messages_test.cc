/*
 * Checks writtenOn against a table of header dates, good and bad, with the expected day taken from
 * DayNumber::fromDate.
 */
#include "driver/old_messages.h"

#include <gtest/gtest.h>

#include "base/day_number.h"

namespace nw {
namespace {

TEST(WrittenOn, ReadsTheHeadersDate) {
  // The years 80 and 79 lie on either side of the change of century. "3 Dec 26" fails because the
  // space is not at index 2.
  struct Case {
    const char* text;
    int year, month, day;  // year 0: not read
  } cases[] = {
      {"31 Dec 26  10:00:00", 2026, 12, 31},
      {"01 Jan 80  00:00:00", 1980, 1, 1},
      {"15 Mar 79  12:34:56", 2079, 3, 15},
      {"05 May 00  01:02:03", 2000, 5, 5},
      {"31 Dex 26  10:00:00", 0, 0, 0},
      {"3 Dec 26  10:00:00", 0, 0, 0},
      {"00 Dec 26  10:00:00", 0, 0, 0},
      {"", 0, 0, 0},
      {"31 Dec", 0, 0, 0},
      {"xx Dec 26  10:00:00", 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t day = -1;
    EXPECT_EQ(writtenOn(c.text, day), c.year != 0) << c.text;
    if (c.year != 0) {
      EXPECT_EQ(day, DayNumber::fromDate(c.year, c.month, c.day)) << c.text;
    }
  }
}

}  // namespace
}  // namespace nw
