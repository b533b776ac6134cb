#include "driver/segment_filter.h"

#include "base/crc32.h"
#include "base/str.h"
#include "register/point_table.h"
#include "testing/memory_stream_testing.h"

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

// The segment that reading the list with fgets into a 2048-byte buffer and
// preparing each line as a C string gives.
std::string segmentByLineReads(FILE* in, int32_t today, int32_t activeDays) {
  std::string segment;
  char buffer[2048];
  while (std::fgets(buffer, sizeof buffer, in)) {
    std::string text(buffer);  // up to the first NUL
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) continue;
    text = text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
    for (char& c : text)
      if (c == '\t') c = ' ';
    bool keep = strFoldNCmp(text.c_str(), "Boss,", 5) == 0;
    if (!keep && strFoldNCmp(text.c_str(), "Point,", 6) == 0) {
      int32_t number = readListNumber(text.c_str() + 6, text.c_str() + text.size());
      keep = isListedPoint(number, today, activeDays);
    }
    if (keep) segment += text + "\r\n";
  }
  return segment;
}

// Lists far longer than one read block, with lines of every kind, lines
// around the 2047-byte piece length that fall across the blocks, NULs, tabs,
// blanks around the text and lists without CR: the segment is what line reads
// give, byte for byte, and so is its CRC.
TEST(FilterPointListTest, KeepsWhatLineReadsKeepAcrossBlocks) {
  constexpr int32_t kToday = 2460000;
  clearPointTable();
  for (int n = 1; n <= 301; ++n) {
    DayNumber day;
    day.n = kToday - (n % 40);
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
      ASSERT_TRUE(filterPointList(in, out, kToday, activeDays, &crc));
      std::string written(static_cast<size_t>(std::ftell(out)), '\0');
      std::rewind(out);
      ASSERT_EQ(std::fread(&written[0], 1, written.size(), out), written.size());
      std::rewind(in);
      std::string expected = segmentByLineReads(in, kToday, activeDays);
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
