// The viewer's readable form of a point data file (NAME.dat): the stored
// checksum of the segment sent last and every point with its last-seen day.
#pragma once

#include <cstdint>
#include <cstdio>

namespace nw {

struct CalendarDate {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

// The Gregorian date of a day number (the Julian Day Number minus one).
// False for a number outside the years 1 to 9999.
bool dateOfDayNumber(int32_t dayNumber, CalendarDate& date);

// Shows the data file at path on out, each day as a date and its age as
// counted from today (a day number). Returns 0 when shown and well formed;
// 1 after a line that says what is wrong: the file cannot be read, is
// shorter than its 6-byte head, or its length does not fit its count of
// records (the complete records are shown all the same).
int showDataFile(const char* path, FILE* out, int32_t today);

}  // namespace nw
