/*
 * Walks the lines in order, each starting where the last one ended, and stores one number or 0 for
 * each.
 */
#include "driver/point_numbers.h"

#include "base/decimal.h"
#include "base/little_endian.h"

namespace nw {

// One line at a time: the way every build has.
void readPointNumbersNarrow(const char* data, uint32_t first, const uint32_t* ends, size_t count,
                            size_t longest, uint32_t* numbers) {
  uint32_t start = first;
  for (size_t i = 0; i < count; ++i) {
    const char* line = data + start;
    size_t length = ends[i] - start;
    uint32_t number = 0;
    // The length is tested first: with at least 6 + 8 = 14 bytes, both 8-byte loads stay inside
    // the line.
    if (length >= kShortestNumberedLine && length <= longest &&
        kPointPrefix.beginsEight(loadLittleEndian(line, 8))) {
      int32_t value = shortNumberAt(loadLittleEndian(line + kPointPrefix.length, 8));
      if (value > 0) number = static_cast<uint32_t>(value);
    }
    numbers[i] = number;
    start = ends[i];
  }
}

}  // namespace nw
