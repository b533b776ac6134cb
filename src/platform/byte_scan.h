// Finding the line feeds of a whole block at once, with the widest compare
// the processor has.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nw {

// Sets bit j of lineFeeds[i] exactly when data[64 * i + j] is a line feed,
// and the same bit of others exactly when it is a NUL byte or a tab, for the
// size bytes of data. Both have room for (size + 63) / 64 words; the bits
// past size are 0.
void markLineFeeds(const char* data, size_t size, uint64_t* lineFeeds, uint64_t* others);

}  // namespace nw
