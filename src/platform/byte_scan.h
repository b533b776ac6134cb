// Finding the line feeds of a whole block at once, with the widest compare
// the processor has.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nw {

// Sets bit j of masks[i] exactly when data[64 * i + j] is a line feed, for the
// size bytes of data; masks has room for (size + 63) / 64 words, and the bits
// past size are 0. True when data holds a NUL byte or a tab.
bool markLineFeeds(const char* data, size_t size, uint64_t* masks);

}  // namespace nw
