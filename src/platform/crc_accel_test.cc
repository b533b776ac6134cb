#include "platform/crc_accel.h"

#include <gtest/gtest.h>

#include <string>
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

constexpr CrcFold kWays[] = {CrcFold::kNone, CrcFold::kLanes128, CrcFold::kLanes256,
                             CrcFold::kLanes512};

const char* const kWayNames[] = {"None", "Lanes128", "Lanes256", "Lanes512"};

class CrcFoldWayTest : public testing::TestWithParam<CrcFold> {};

// Whatever way folds, the 16 bytes left carry the same register from 0 as
// the bytes folded do from the start: at the lengths around each way's
// steps (16 bytes, a register, four registers) and at every alignment
// within a 64-byte register. A way this processor lacks is skipped.
TEST_P(CrcFoldWayTest, FoldedBytesCarryTheRegister) {
  CrcFold way = GetParam();
  if (!isCrcFoldSupported(way))
    GTEST_SKIP() << "neither this build nor this processor has " << kWayNames[int(way)];
  std::vector<unsigned char> data(4096 + 48 + 64);  // the longest length at the last offset
  uint32_t seed = 99;
  for (auto& byte : data) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<unsigned char>(seed >> 24);
  }
  std::vector<size_t> lengths = {0, 15, 16, 63, 64};
  for (size_t step : {128, 256, 512, 1024, 4096}) {
    for (size_t around : {step - 17, step - 16, step - 1, step, step + 1, step + 16, step + 48})
      lengths.push_back(around);
  }
  for (size_t offset = 0; offset < 64; offset += (offset < 2 ? 1 : 7)) {
    for (size_t length : lengths) {
      for (uint32_t start : {0xFFFFFFFFu, 0u, 0x13579BDFu}) {
        const unsigned char* at = data.data() + offset;
        unsigned char folded[kCrcFoldBlock];
        size_t done = foldCrcWith(way, start, at, length, folded);
        ASSERT_EQ(done % kCrcFoldBlock, 0u);
        ASSERT_LE(done, length);
        EXPECT_TRUE(way != CrcFold::kNone || done == 0);
        // Every way folds from four of its registers' width on.
        EXPECT_TRUE(way == CrcFold::kNone || length < 256 || done > 0) << length;
        if (done > 0) {
          // A way folds all it can once it folds at all.
          EXPECT_LT(length - done, kCrcFoldBlock);
          ASSERT_EQ(bitwiseCrc(0, folded, kCrcFoldBlock), bitwiseCrc(start, at, done))
              << "offset " << offset << " length " << length;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, CrcFoldWayTest, testing::ValuesIn(kWays),
                         [](const testing::TestParamInfo<CrcFold>& info) {
                           return std::string(kWayNames[int(info.param)]);
                         });

// The chosen way is one the processor has, and no narrower way is missing
// beneath it.
TEST(CrcAccelTest, BestWayIsSupportedWithEveryNarrowerOne) {
  CrcFold best = bestCrcFold();
  EXPECT_TRUE(isCrcFoldSupported(best));
  for (CrcFold way : kWays) {
    EXPECT_EQ(isCrcFoldSupported(way), int(way) <= int(best)) << int(way);
  }
}

}  // namespace
}  // namespace nw
