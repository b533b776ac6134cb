#include "driver/segment_filter.h"

#include "base/crc32.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace nw {
namespace {

FILE* streamOf(const std::string& bytes) {
  FILE* f = std::tmpfile();
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
  }
  return f;
}

TEST(ReadListNumberTest, ReadsLikeTheDecimalConversionOf32BitLongs) {
  const char* cases[] = {"7",
                         " 7,x",
                         "+7",
                         "-7",
                         "7x",
                         "",
                         ",7",
                         "\v\f\r\n\t 7",
                         "- 7",
                         "+-7",
                         "00012",
                         "0",
                         "2147483647",
                         "2147483648",
                         "-2147483648",
                         "-2147483649",
                         "99999999999999999999999999",
                         "-99999999999999999999"};
  for (const char* text : cases) {
    errno = 0;
    long long expected = std::strtoll(text, nullptr, 10);
    if (expected > INT32_MAX) expected = INT32_MAX;
    if (expected < INT32_MIN) expected = INT32_MIN;
    std::string s(text);
    EXPECT_EQ(readListNumber(s.data(), s.data() + s.size()), expected) << '"' << text << '"';
  }
  // The text ends where the caller says, not at a NUL.
  const char cut[] = "123";
  EXPECT_EQ(readListNumber(cut, cut + 2), 12);
}

// The CRC handed back covers exactly the bytes written, across the blocks
// in which they go out.
TEST(FilterPointListTest, GivesTheCrcOfTheSegmentWritten) {
  for (size_t lines : {size_t(0), size_t(3), size_t(9000)}) {
    std::string list;
    for (size_t i = 0; i < lines; ++i)
      list += "Boss,2:" + std::to_string(i) + "/1\t x \r\n;\r\n";
    FILE* in = streamOf(list);
    FILE* out = std::tmpfile();
    ASSERT_TRUE(in && out);
    uint32_t crc = 0;
    ASSERT_TRUE(filterPointList(in, out, 0, 0, &crc));
    std::string written(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    ASSERT_EQ(std::fread(&written[0], 1, written.size(), out), written.size());
    if (lines > 0) {
      EXPECT_EQ(written.substr(0, 15), "Boss,2:0/1  x\r\n");
    }
    if (lines == 9000) {
      EXPECT_GT(written.size(), 2u * 65536u);
    }
    EXPECT_EQ(crc, updateCrc(0xFFFFFFFFu, crcTable.data(), written.data(),
                             static_cast<int32_t>(written.size())));
    std::fclose(in);
    std::fclose(out);
  }
}

}  // namespace
}  // namespace nw
