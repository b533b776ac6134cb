#include "driver/comma_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace nw {
namespace {

// Every length up to past four 16-byte chunks and across 64-byte words of
// marks, in a buffer of exactly the line's bytes (so that a read past them
// is caught by the sanitizers): the commas, digits and dashes marked and the
// verdict on the bytes are those that a look at each byte gives, and no word
// past the line's is written.
void marksEveryCommaDigitAndDash(LineScan way) {
  const std::string alphabet = std::string(",,,,abcXYZ019_-:!~--/") + ' ' + '\t' + '\x7F' + '\x80' +
                               '\xFF' + '\x01' + '\0' + '\x20' + '\x21' + '\x7E';
  uint32_t seed = 11;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (size_t length = 0; length <= 300; ++length) {
    for (int round = 0; round < 12; ++round) {
      std::unique_ptr<char[]> text(new char[length ? length : 1]);
      // Most rounds are printable but for one byte, placed anywhere.
      for (size_t i = 0; i < length; ++i) {
        char c = alphabet[next() % alphabet.size()];
        text[i] = round < 6 && static_cast<unsigned char>(c - 0x21) > 0x5D ? 'q' : c;
      }
      if (round % 3 == 1 && length > 0) text[next() % length] = round < 6 ? ',' : '\x80';
      LineMarks expected{};
      bool expectedUnusual = false;
      for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint64_t bit = uint64_t(1) << (i % 64);
        if (c == ',') expected.commas[i / 64] |= bit;
        if (c >= '0' && c <= '9') expected.digits[i / 64] |= bit;
        if (c == '-') expected.dashes[i / 64] |= bit;
        if (c < 0x21 || c > 0x7E) expectedUnusual = true;
      }
      // Words of the line hold stale marks before; those past it keep theirs.
      LineMarks marks;
      std::memset(&marks, 0xA5, sizeof marks);
      bool unusual = markLineWith(way, text.get(), length, marks);
      size_t words = (length + 63) / 64;
      for (size_t w = 0; w < LineMarks::kWords; ++w) {
        uint64_t stale = 0xA5A5A5A5A5A5A5A5u;
        ASSERT_EQ(marks.commas[w], w < words ? expected.commas[w] : stale)
            << "length " << length << ", round " << round << ", word " << w;
        ASSERT_EQ(marks.digits[w], w < words ? expected.digits[w] : stale)
            << "length " << length << ", round " << round << ", word " << w;
        ASSERT_EQ(marks.dashes[w], w < words ? expected.dashes[w] : stale)
            << "length " << length << ", round " << round << ", word " << w;
      }
      ASSERT_EQ(unusual, expectedUnusual) << "length " << length << ", round " << round;
    }
  }
}

class LineScanWayTest : public testing::TestWithParam<LineScan> {};

TEST_P(LineScanWayTest, MarksEveryCommaDigitAndDashAndFindsEveryUnusualByte) {
  if (!isLineScanSupported(GetParam()))
    GTEST_SKIP() << "neither this build nor this processor has that compare";
  marksEveryCommaDigitAndDash(GetParam());
}

INSTANTIATE_TEST_SUITE_P(EveryWay, LineScanWayTest,
                         testing::Values(LineScan::kNarrow, LineScan::kWide),
                         [](const testing::TestParamInfo<LineScan>& info) {
                           return info.param == LineScan::kNarrow ? "Narrow" : "Wide";
                         });

TEST(LineScanTest, BestWayIsSupported) {
  EXPECT_TRUE(isLineScanSupported(bestLineScan()));
}

}  // namespace
}  // namespace nw
