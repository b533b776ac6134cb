/*
 * Checks each supported way of reading point numbers against expectedNumber, a plain byte-by-byte
 * reading of the same rules. One text of many lines is read from twelve starting lines and with
 * two length limits, and a guard value behind the results shows writes past the end.
 */
#include "driver/point_numbers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace nw {
namespace {

// The number of one line as the declaration states it, byte by byte.
uint32_t expectedNumber(const std::string& line, size_t longest) {
  // "Point,12,a" with CR LF has 12 bytes, fewer than 14, and so gives 0 although its number is
  // readable.
  if (line.size() < kShortestNumberedLine || line.size() > longest) return 0;
  const char* point = "point,";
  for (int i = 0; i < 6; ++i) {
    char c = line[i];
    // The five letters match in either case; the comma at index 5 must match exactly.
    if (c != point[i] && !(i < 5 && c == point[i] - 'a' + 'A')) return 0;
  }
  size_t digits = 0;
  // At most 8 bytes are looked at, which a line of 14 bytes or more is sure to have after the
  // prefix.
  while (digits < 8 && std::isdigit(static_cast<unsigned char>(line[6 + digits])))
    ++digits;
  if (digits < 1 || digits > 5) return 0;
  return static_cast<uint32_t>(std::stoul(line.substr(6, digits)));
}

// Lines of every kind, one after another in one text with room behind it,
// read from every first line on (so that the eight lanes of the wide way
// start at every line), in every way this processor has.
class NumberScanWayTest : public testing::TestWithParam<NumberScan> {};

TEST_P(NumberScanWayTest, ReadsWhatTheLinesSay) {
  NumberScan way = GetParam();
  if (!isNumberScanSupported(way))
    GTEST_SKIP() << "neither this build nor this processor has that compare";
  std::vector<std::string> lines = {
      "Point,1,Name,Place\r\n",
      "POINT,32767,x,y,zzzzz\r\n",
      "pOiNt,99999,too,high\r\n",
      "Point,123456,six\r\n",
      "Point,0,zero,line\r\n",
      "Point,00042,lead\r\n",
      "Point,,none,here,\r\n",
      "Point, 7,blank,first\r\n",
      "Point,7\r\n",
      "Point,12,\r\n",
      "Point,12,a\r\n",
      "Point.12,dot,instead\r\n",
      " Point,12,blank,before\r\n",
      "Boss,2:5020/1\r\n",
      "; comment 12345678\r\n",
      "\r\n",
      "Point,4\x01,control,byte\r\n",
      "Point,5\x80,high,byte\r\n",
      "Point,9/,slash,after\r\n",
      "Point,9:,colon,after\r\n",
      "Qoint,9,wrong,letter\r\n",
      "Point;9,semicolon,here\r\n",
      "Poin\x14,9,bit,five\r\n",
      "Point,31" + std::string(2100, 'x') + "\n",
  };
  // A fixed seed gives the same lines in every run. The numbers go up to 119999, so six-digit
  // ones, which must read as 0, can occur.
  uint32_t seed = 3;
  for (int i = 0; i < 60; ++i) {
    seed = seed * 1103515245u + 12345u;
    lines.push_back("Point," + std::to_string(seed % 120000) + ",Name,Place,7-0\r\n");
  }
  std::string text;
  std::vector<uint32_t> ends;
  for (const std::string& line : lines) {
    text += line;
    ends.push_back(static_cast<uint32_t>(text.size()));
  }
  text += std::string(16, '\0');
  // The limit 20 is exactly the length of the first line, which must still be read. The line with
  // 2100 x is too long for both limits.
  for (size_t longest : {size_t(2047), size_t(20)}) {
    // There are 84 lines, so the counts run from 84 down to 73 and the last group of eight takes
    // every size from 1 to 8.
    for (size_t from = 0; from < 12; ++from) {
      uint32_t first = from == 0 ? 0 : ends[from - 1];
      size_t count = ends.size() - from;
      // One element more than the lines need stays at the marker value unless something writes too
      // far.
      std::vector<uint32_t> numbers(count + 1, 0xDEADBEEF);
      readPointNumbersWith(way, text.data(), first, ends.data() + from, count, longest,
                           numbers.data());
      for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(numbers[i], expectedNumber(lines[from + i], longest))
            << "from " << from << " line " << from + i << " longest " << longest;
      }
      EXPECT_EQ(numbers[count], 0xDEADBEEF) << "written past the lines";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, NumberScanWayTest,
                         testing::Values(NumberScan::kNarrow, NumberScan::kWide),
                         [](const testing::TestParamInfo<NumberScan>& info) {
                           return std::string(info.param == NumberScan::kWide ? "Wide" : "Narrow");
                         });

TEST(PointNumbersTest, BestWayIsSupported) {
  EXPECT_TRUE(isNumberScanSupported(bestNumberScan()));
}

}  // namespace
}  // namespace nw
