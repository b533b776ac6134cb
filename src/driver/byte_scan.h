// Finding the line feeds of a whole block at once, with the widest compare
// the processor has.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nw {

// Sets bit j of lineFeeds[i] exactly when data[64 * i + j] is a line feed,
// and the same bit of nulsAndTabs exactly when it is a NUL byte or a tab, for the
// size bytes of data. Both have room for (size + 63) / 64 words; the bits
// past size are 0. Uses bestByteScan().
void markLineFeeds(const char* data, size_t size, uint64_t* lineFeeds, uint64_t* nulsAndTabs);

// The ways of marking: the narrow one every processor of the build has (on
// x86-64, 16-byte SSE2 compares), and 64-byte compares into masks (AVX-512BW).
enum class ByteScan { kNarrow, kWide };

// The widest way the processor and the operating system support.
ByteScan bestByteScan();

bool isByteScanSupported(ByteScan way);

// markLineFeeds with the given way, which must be supported; the wide way
// leaves the upper register state clean. For the tests and the measurements.
void markLineFeedsWith(ByteScan way, const char* data, size_t size, uint64_t* lineFeeds,
                       uint64_t* nulsAndTabs);

}  // namespace nw
