// Processors without a known vector unit: one byte at a time.
#include "driver/byte_scan.h"

namespace nw {

// Marks line feeds, NULs and tabs with a plain byte loop; the narrow way is the only one here, so
// markLineFeedsWith ignores the way it is given.
ByteScan bestByteScan() {
  return ByteScan::kNarrow;
}

bool isByteScanSupported(ByteScan way) {
  return way == ByteScan::kNarrow;
}

void markLineFeedsWith(ByteScan, const char* data, size_t size, uint64_t* lineFeeds,
                       uint64_t* nulsAndTabs) {
  markLineFeeds(data, size, lineFeeds, nulsAndTabs);
}

void markLineFeeds(const char* data, size_t size, uint64_t* lineFeeds, uint64_t* nulsAndTabs) {
  for (size_t word = 0; word * 64 < size; ++word) {
    // The last word may cover fewer than 64 bytes: size 70 gives word 1 a count of 6, leaving its
    // bits 6 to 63 at 0.
    size_t count = size - word * 64 < 64 ? size - word * 64 : 64;
    const char* chunk = data + word * 64;
    uint64_t feeds = 0;
    uint64_t nulOrTab = 0;
    for (size_t j = 0; j < count; ++j) {
      feeds |= uint64_t(chunk[j] == '\n') << j;
      nulOrTab |= uint64_t(chunk[j] == '\0' || chunk[j] == '\t') << j;
    }
    lineFeeds[word] = feeds;
    nulsAndTabs[word] = nulOrTab;
  }
}

}  // namespace nw
