// Processors without a known vector unit: one line at a time.
#include "driver/point_numbers.h"

namespace nw {

// Agrees with isNumberScanSupported, which accepts kNarrow alone, so callers that ask first never
// pass kWide.
NumberScan bestNumberScan() {
  return NumberScan::kNarrow;
}

bool isNumberScanSupported(NumberScan way) {
  return way == NumberScan::kNarrow;
}

// The way is ignored because the narrow one is the sole one here; a caller must have checked that
// it is supported.
void readPointNumbersWith(NumberScan, const char* data, uint32_t first, const uint32_t* ends,
                          size_t count, size_t longest, uint32_t* numbers) {
  readPointNumbersNarrow(data, first, ends, count, longest, numbers);
}

void readPointNumbers(const char* data, uint32_t first, const uint32_t* ends, size_t count,
                      size_t longest, uint32_t* numbers) {
  readPointNumbersNarrow(data, first, ends, count, longest, numbers);
}

}  // namespace nw
