/*
 * Checks the block marking against a byte-by-byte reading of the same data. The parameterized test
 * runs one shared check for each way and skips a way that is not supported, since
 * markLineFeedsWith must not be called with it. A separate test ties bestByteScan to
 * isByteScanSupported.
 */
#include "driver/byte_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nw {
namespace {

// Every length up to past two words, at every offset into the data, with the
// line feeds, NULs and tabs placed anywhere, in every way this processor has.
void marksEveryLineFeedNulAndTab(ByteScan way) {
  std::string data(200, 'a');
  uint32_t seed = 5;
  // The fixed seed gives the same bytes on every run; r of 2 to 9 gives 'C' to 'J'.
  for (char& c : data) {
    seed = seed * 1103515245u + 12345u;
    int r = static_cast<int>((seed >> 16) % 10);
    c = r == 0 ? '\n' : r == 1 ? '\r' : static_cast<char>('A' + r);
  }
  for (size_t offset = 0; offset < 9; ++offset) {
    for (size_t size = 0; size + offset <= data.size(); ++size) {
      for (char extra : {'b', '\0', '\t'}) {
        std::string bytes = data.substr(offset, size);
        // Overwrites the middle byte, which may have been a line feed; 'b' is the case with
        // neither a NUL nor a tab.
        if (size > 0) bytes[size / 2] = extra;
        size_t words = (size + 63) / 64;
        // Starting from all ones exposes bits that are not cleared; the extra word must stay
        // untouched.
        std::vector<uint64_t> feeds(words + 1, ~uint64_t(0)), nulsAndTabs(words + 1, ~uint64_t(0));
        markLineFeedsWith(way, bytes.data(), size, feeds.data(), nulsAndTabs.data());
        // Runs to the end of the last word, so bits past size are checked to be 0.
        for (size_t i = 0; i < words * 64; ++i) {
          bool feed = (feeds[i / 64] >> (i % 64)) & 1u;
          bool nulOrTab = (nulsAndTabs[i / 64] >> (i % 64)) & 1u;
          ASSERT_EQ(feed, i < size && bytes[i] == '\n') << "size " << size << " at " << i;
          ASSERT_EQ(nulOrTab, i < size && (bytes[i] == '\0' || bytes[i] == '\t'))
              << "size " << size << " at " << i;
        }
        EXPECT_EQ(feeds[words], ~uint64_t(0)) << "written past the words";
        EXPECT_EQ(nulsAndTabs[words], ~uint64_t(0)) << "written past the words";
      }
    }
  }
}

class ByteScanWayTest : public testing::TestWithParam<ByteScan> {};

TEST_P(ByteScanWayTest, MarksEveryLineFeedNulAndTab) {
  if (!isByteScanSupported(GetParam()))
    GTEST_SKIP() << "neither this build nor this processor has that compare";
  marksEveryLineFeedNulAndTab(GetParam());
}

INSTANTIATE_TEST_SUITE_P(EveryWay, ByteScanWayTest,
                         testing::Values(ByteScan::kNarrow, ByteScan::kWide),
                         [](const testing::TestParamInfo<ByteScan>& info) {
                           return std::string(info.param == ByteScan::kWide ? "Wide" : "Narrow");
                         });

TEST(ByteScanTest, BestWayIsSupported) {
  EXPECT_TRUE(isByteScanSupported(bestByteScan()));
}

}  // namespace
}  // namespace nw
