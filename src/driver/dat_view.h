// The viewer's readable form of a point data file (NAME.dat): the stored
// checksum of the segment sent last and every point with its last-seen day.
#pragma once

#include <cstdint>
#include <cstdio>

namespace nw {

// Shows the data file at path on out, each day as a date and its age as
// counted from today (a day number). Returns 0 when shown and well formed;
// 1 after a line that says what is wrong: the file cannot be read, is
// shorter than its 6-byte head, or its length does not fit its count of
// records (the complete records are shown all the same).
int showDataFile(const char* path, FILE* out, int32_t today);

}  // namespace nw
