#include "platform/crc_accel.h"

#include <gtest/gtest.h>

#include <vector>

namespace nw {
namespace {

// The register over bytes, one bit at a time.
uint32_t bitwiseCrc(uint32_t running, const unsigned char* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    running ^= data[i];
    for (int bit = 0; bit < 8; ++bit)
      running = (running & 1u) ? (running >> 1) ^ 0xEDB88320u : running >> 1;
  }
  return running;
}

// Whatever the processor folds, the 16 bytes left carry the same register
// from 0 as the bytes folded do from the start.
TEST(CrcAccelTest, FoldedBytesCarryTheRegister) {
  std::vector<unsigned char> data(2100);
  uint32_t seed = 99;
  for (auto& byte : data) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<unsigned char>(seed >> 24);
  }
  for (size_t length :
       {size_t(0), size_t(63), size_t(64), size_t(127), size_t(128), size_t(129), size_t(144),
        size_t(191), size_t(192), size_t(256), size_t(1000), size_t(2099)}) {
    for (uint32_t start : {0xFFFFFFFFu, 0u, 0x13579BDFu}) {
      unsigned char folded[kCrcFoldBlock];
      size_t done = foldCrc(start, data.data() + 1, length, folded);
      ASSERT_EQ(done % kCrcFoldBlock, 0u);
      ASSERT_LE(done, length);
      if (done > 0) {
        EXPECT_EQ(bitwiseCrc(0, folded, kCrcFoldBlock), bitwiseCrc(start, data.data() + 1, done))
            << length;
      }
    }
  }
}

}  // namespace
}  // namespace nw
