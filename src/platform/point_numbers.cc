#include "platform/point_numbers.h"

namespace nw {

namespace {

// "point," in small letters, 0x20 at its letters, and its bytes.
constexpr uint64_t kPointSmall = 0x2c746e696f70u;
constexpr uint64_t kPointLetters = 0x2020202020u;
constexpr uint64_t kPointBytes = 0xFFFFFFFFFFFFu;

}  // namespace

// One line at a time: the way every build has.
void readPointNumbersNarrow(const char* data, uint32_t first, const uint32_t* ends, size_t count,
                            size_t longest, uint32_t* numbers) {
  uint32_t start = first;
  for (size_t i = 0; i < count; ++i) {
    const char* line = data + start;
    size_t length = ends[i] - start;
    uint32_t number = 0;
    if (length >= kShortestNumberedLine && length <= longest &&
        ((loadEightBytes(line) | kPointLetters) & kPointBytes) == kPointSmall) {
      int32_t value = shortNumberAt(loadEightBytes(line + 6));
      if (value > 0) number = static_cast<uint32_t>(value);
    }
    numbers[i] = number;
    start = ends[i];
  }
}

}  // namespace nw
