// Test support: the segment that a plain reading of a point list keeps,
// the reference that the block filter of send is checked against.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/decimal.h"
#include "base/str.h"
#include "driver/segment_filter.h"

namespace nw {

// Reads the list with fgets into a 2048-byte buffer and prepares each line
// as a C string (up to its first NUL, blanks trimmed at both ends, tabs made
// blanks); keeps the "Boss," lines and the "Point," lines of listed points,
// each followed by CR LF.
inline std::string segmentByLineReads(const PointRegister& points, FILE* in, int32_t today,
                                      int32_t activeDays) {
  std::string segment;
  char buffer[2048];
  while (std::fgets(buffer, sizeof buffer, in)) {
    std::string text(buffer);  // up to the first NUL
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) continue;
    text = text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
    for (char& c : text)
      if (c == '\t') c = ' ';
    bool keep = strFoldNCmp(text.c_str(), "Boss,", 5) == 0;
    if (!keep && strFoldNCmp(text.c_str(), "Point,", 6) == 0) {
      const char* number = text.c_str() + 6;
      keep = isListedPoint(
          points, readDecimal(number, text.c_str() + text.size(), NumberOverflow::kSaturate).value,
          today, activeDays);
    }
    if (keep) segment += text + "\r\n";
  }
  return segment;
}

}  // namespace nw
