// Processors without a known vector unit: one byte at a time.
#include "platform/byte_scan.h"

namespace nw {

bool markLineFeeds(const char* data, size_t size, uint64_t* masks) {
  bool special = false;
  for (size_t word = 0; word * 64 < size; ++word) {
    size_t count = size - word * 64 < 64 ? size - word * 64 : 64;
    const char* chunk = data + word * 64;
    uint64_t mask = 0;
    for (size_t j = 0; j < count; ++j) {
      mask |= uint64_t(chunk[j] == '\n') << j;
      special |= chunk[j] == '\0' || chunk[j] == '\t';
    }
    masks[word] = mask;
  }
  return special;
}

}  // namespace nw
