#include "driver/segment_filter.h"

#include "base/crc32.h"
#include "base/decimal.h"
#include "base/str.h"
#include "register/point_table.h"
#include "testing/memory_stream_testing.h"
#include "testing/segment_reference.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace nw {
namespace {

// The CRC handed back covers exactly the bytes written, across the blocks
// in which they go out; with no segment stream, the bytes that would be.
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
    std::rewind(in);
    uint32_t unwritten = 0;
    ASSERT_TRUE(filterPointList(in, nullptr, 0, 0, &unwritten));
    EXPECT_EQ(unwritten, crc);
    std::fclose(in);
    std::fclose(out);
  }
}

// Lists far longer than one read block, with lines of every kind, lines
// around the 2047-byte piece length that fall across the blocks, NULs, tabs,
// blanks around the text and lists without CR: the segment is what line reads
// give, byte for byte, and so is its CRC.
TEST(FilterPointListTest, KeepsWhatLineReadsKeepAcrossBlocks) {
  constexpr int32_t kToday = 2460000;
  clearPointTable();
  for (int n = 1; n <= 301; ++n) {
    DayNumber day(kToday - (n % 40));
    PointEntry* entry = newPoint(static_cast<int16_t>(n == 301 ? 32767 : n), n % 9 == 0, "pw", day);
    ASSERT_TRUE(entry && addPoint(entry));
  }
  const char* kinds[] = {"Point,%d,Name,Place,SysOp,-Unpublished-,300,XA",
                         "POINT, %d ,x",
                         "point,+%d",
                         "Point,-%d,negative",
                         "Point,%d00000000000,huge",
                         "  \tBoss,2:5020/%d\t, x ",
                         "boss,2:%d/1",
                         "Bossy,%d",
                         "; comment %d",
                         "Host,%d,Net",
                         "",
                         "   ",
                         "Point,%d,with\ttabs\tin it",
                         "Point,%d,cut\x01here",
                         "Point,%05d,zeros",
                         "Point,0000000%d",
                         "pOiNt,32767,top%d",
                         "Point,32768,over%d",
                         "Point,%d"};
  std::mt19937 random(2024);
  for (bool carriageReturns : {true, false}) {
    std::string list;
    while (list.size() < 700000) {
      constexpr int kKinds = static_cast<int>(sizeof kinds / sizeof kinds[0]);
      int pick = static_cast<int>(random() % (kKinds + 26));
      std::string line;
      if (pick < kKinds) {
        char text[200];
        std::snprintf(text, sizeof text, kinds[pick], static_cast<int>(random() % 330));
        line = text;
        if (pick == 13) line[line.find('\x01')] = '\0';
      } else if (pick < kKinds + 2) {
        // Around the piece length, so that the rest of a long line is judged
        // as a line of its own.
        line = (pick == kKinds ? "Point,5," : "Boss,");
        line += std::string(2030 + random() % 40, 'x');
        if (random() % 2) line += "Point,7," + std::string(random() % 30, 'y');
      } else {
        line = "Point," + std::to_string(random() % 330) + ",Name,Place,SysOp,7-0,9600";
      }
      list += line + (carriageReturns ? "\r\n" : "\n");
    }
    list += "Boss,2:9/9";  // no line end
    for (int32_t activeDays : {0, 15, 1000}) {
      FILE* in = streamOf(list);
      FILE* out = std::tmpfile();
      ASSERT_TRUE(in && out);
      uint32_t crc = 0;
      PointNumberSet kept;
      ASSERT_TRUE(filterPointList(in, out, kToday, activeDays, &crc, &kept));
      std::string written(static_cast<size_t>(std::ftell(out)), '\0');
      std::rewind(out);
      ASSERT_EQ(std::fread(&written[0], 1, written.size(), out), written.size());
      std::rewind(in);
      std::string expected = segmentByLineReads(in, kToday, activeDays);
      // The points named by the kept "Point," lines.
      PointNumberSet named;
      for (size_t at = 0, end; at < expected.size(); at = end + 2) {
        end = expected.find("\r\n", at);
        if (strFoldNCmp(expected.c_str() + at, "Point,", 6) != 0) continue;
        const char* number = expected.c_str() + at + 6;
        named.set(static_cast<size_t>(
            readDecimal(number, expected.c_str() + end, NumberOverflow::kSaturate).value));
      }
      EXPECT_EQ(kept, named) << "activeDays " << activeDays;
      EXPECT_GT(expected.size(), 65536u);
      ASSERT_EQ(written.size(), expected.size());
      EXPECT_TRUE(written == expected) << "activeDays " << activeDays;
      EXPECT_EQ(crc, updateCrc(0xFFFFFFFFu, crcTable.data(), written.data(),
                               static_cast<int32_t>(written.size())));
      std::fclose(in);
      std::fclose(out);
    }
  }
  clearPointTable();
}

}  // namespace
}  // namespace nw
