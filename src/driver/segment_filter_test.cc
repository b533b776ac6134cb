#include "driver/segment_filter.h"

#include "base/crc32.h"
#include "base/decimal.h"
#include "base/str.h"
#include "register/point_table.h"
#include "testing/crc_testing.h"
#include "testing/failing_stream_testing.h"
#include "testing/memory_stream_testing.h"
#include "testing/segment_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace nw {
namespace {

// One scan that must be done; what it gave.
ListScan scanned(const PointRegister& points, FILE* in, FILE* out, int32_t today = 0,
                 int32_t activeDays = 0) {
  ListScan scan;
  Outcome outcome = scanPointList(points, {today, activeDays}, in, out, ListLineWatch(), scan);
  EXPECT_TRUE(outcome.done) << outcome.error;
  return scan;
}

// The CRC handed back covers exactly the bytes written, across the blocks
// in which they go out; with no segment stream, the bytes that would be.
TEST(FilterPointListTest, GivesTheCrcOfTheSegmentWritten) {
  PointRegister points;  // none configured: only the Boss lines are kept
  for (size_t lines : {size_t(0), size_t(3), size_t(9000)}) {
    std::string list;
    for (size_t i = 0; i < lines; ++i)
      list += "Boss,2:" + std::to_string(i) + "/1\t x \r\n;\r\n";
    FILE* in = streamOf(list);
    FILE* out = std::tmpfile();
    ASSERT_TRUE(in && out);
    uint32_t crc = scanned(points, in, out).crc;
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
    EXPECT_EQ(scanned(points, in, nullptr).crc, crc);
    std::fclose(in);
    std::fclose(out);
  }
}

// A segment written to a file over several spans of the disk's write-back
// (4 MiB each), ending short of one, on one and past one: the file holds
// the segment's bytes whole and in order, and the CRC is theirs.
TEST(FilterPointListTest, AFileTakesTheSegmentWholeAcrossItsWriteBacks) {
  PointRegister points;  // none configured: only the Boss lines are kept
  constexpr size_t kSpan = 32 * kSegmentBlock;
  for (size_t target : {kSpan - 1, kSpan, 2 * kSpan + 4097}) {
    std::string list;
    std::string expected;
    for (size_t n = 0; expected.size() < target; ++n) {
      std::string text = "Boss,2:" + std::to_string(n) + "/1,x";
      // The last line takes all that is left: 300 to 600 bytes.
      size_t left = target - expected.size();
      text.resize((left < 600 ? left : 200 + n % 97) - 2, 'y');
      list += text + (n % 2 ? "\r\n" : "\n") + (n % 5 ? "" : ";dropped\n");
      expected += text + "\r\n";
    }
    FILE* in = streamOf(list);
    FILE* out = std::tmpfile();
    ASSERT_TRUE(in && out);
    std::setvbuf(out, nullptr, _IONBF, 0);
    uint32_t crc = scanned(points, in, out).crc;
    std::string written(expected.size() + 1, '\0');
    std::rewind(out);
    written.resize(std::fread(&written[0], 1, written.size(), out));
    std::fclose(in);
    std::fclose(out);
    EXPECT_TRUE(written == expected) << target << ": " << written.size() << " bytes";
    EXPECT_EQ(crc, updateCrc(0xFFFFFFFFu, crcTable.data(), expected.data(),
                             static_cast<int32_t>(expected.size())));
  }
}

// A stream that keeps every byte written to it and the size of each write.
struct WriteLog {
  std::string bytes;
  std::vector<size_t> writes;
};

ssize_t logWrite(void* cookie, const char* data, size_t size) {
  auto* log = static_cast<WriteLog*>(cookie);
  log->bytes.append(data, size);
  log->writes.push_back(size);
  return static_cast<ssize_t>(size);
}

FILE* loggedStream(WriteLog& log) {
  cookie_io_functions_t io = {nullptr, logWrite, nullptr, nullptr};
  FILE* stream = fopencookie(&log, "wb", io);
  if (stream) std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

// Segments of sizes around the block boundaries, made of lines that go out
// as they came (written in runs), lines whose tabs become blanks (prepared one
// by one), both mixed with dropped lines and long lines that cross a block's
// end: the bytes are the expected ones, every write but the last is whole
// blocks, and the CRC is that of the bytes.
TEST(FilterPointListTest, WritesWholeBlocksAtEverySize) {
  PointRegister points;  // none configured: only the Boss lines are kept
  constexpr size_t kB = kSegmentBlock;
  std::vector<uint32_t> byteWise = byteWiseCrcTable(kCrcPolynomial);
  std::mt19937 random(17);
  for (size_t target : {size_t(0), size_t(10), kB - 1, kB, kB + 1, 2 * kB - 2, 2 * kB, 2 * kB + 3,
                        3 * kB + kB / 2}) {
    for (int mix = 0; mix < 3; ++mix) {
      std::string list;
      std::string expected;
      for (size_t left = target; left > 0;) {
        // Each kept line is "Boss," and filler, CR LF: 10 bytes at least,
        // 2000 at most (one piece), long ones now and then.
        size_t length = 10 + random() % (mix == 2 && random() % 8 == 0 ? 1990 : 300);
        length = left <= 2000 ? left : std::min(length, left - 10);
        left -= length;
        std::string text = "Boss," + std::string(length - 7, char('a' + random() % 26));
        bool tab = mix == 1 || (mix == 2 && random() % 3 == 0);
        if (tab) text[6] = '\t';
        list += text + "\r\n";
        if (tab) text[6] = ' ';
        expected += text + "\r\n";
        if (mix == 2 && random() % 4 == 0) list += "; dropped\r\n";
      }
      WriteLog log;
      FILE* in = streamOf(list);
      FILE* out = loggedStream(log);
      ASSERT_TRUE(in && out);
      uint32_t crc = scanned(points, in, out).crc;
      std::fclose(in);
      std::fclose(out);
      ASSERT_EQ(log.bytes.size(), target) << "mix " << mix;
      EXPECT_TRUE(log.bytes == expected) << target << " mix " << mix;
      for (size_t i = 0; i + 1 < log.writes.size(); ++i)
        EXPECT_EQ(log.writes[i] % kB, 0u) << target << " mix " << mix << " write " << i;
      EXPECT_EQ(crc, updateCrc(0xFFFFFFFFu, byteWise.data(), log.bytes.data(),
                               static_cast<int32_t>(log.bytes.size())));
    }
  }
}

// Lists far longer than one read block, with lines of every kind, lines
// around the 2047-byte piece length that fall across the blocks, NULs, tabs,
// blanks around the text and lists without CR: the segment is what line reads
// give, byte for byte, and so is its CRC.
TEST(FilterPointListTest, KeepsWhatLineReadsKeepAcrossBlocks) {
  constexpr int32_t kToday = 2460000;
  PointRegister points;
  for (int n = 1; n <= 301; ++n) {
    DayNumber day(kToday - (n % 40));
    PointEntry* entry =
        points.newPoint(static_cast<int16_t>(n == 301 ? 32767 : n), n % 9 == 0, "pw", day);
    ASSERT_TRUE(entry && points.addPoint(entry));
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
      ListScan scan = scanned(points, in, out, kToday, activeDays);
      uint32_t crc = scan.crc;
      const PointNumberSet& kept = scan.listedPoints;
      std::string written(static_cast<size_t>(std::ftell(out)), '\0');
      std::rewind(out);
      ASSERT_EQ(std::fread(&written[0], 1, written.size(), out), written.size());
      std::rewind(in);
      std::string expected = segmentByLineReads(points, in, kToday, activeDays);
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
}

// A read error of the list, at its first block or a later one, stops the
// scan where it happens, as the end of the list would, and the scan is not
// done, with the reason. The list read in full gives no error.
TEST(FilterPointListTest, AReadErrorIsToldApartFromTheEndOfTheList) {
  PointRegister points;  // none configured: only the Boss lines are kept
  std::string list;
  while (list.size() < 700000)
    list += "Boss,2:5020/" + std::to_string(list.size()) + "\r\n";
  for (size_t good : {size_t(0), size_t(100), size_t(300000), list.size()}) {
    FILE* in = good < list.size() ? streamFailingAfter(list, good) : streamOf(list);
    FILE* out = std::tmpfile();
    ASSERT_TRUE(in && out);
    ListScan scan;
    Outcome outcome = scanPointList(points, {2460000, 15}, in, out, ListLineWatch(), scan);
    if (good < list.size()) {
      EXPECT_FALSE(outcome.done) << good;
      EXPECT_EQ(outcome.error, EIO) << good;
      EXPECT_EQ(scan.fault, ListScan::kListUnread) << good;
      // Nothing from beyond the error (the piece it cut takes a line end).
      EXPECT_LE(static_cast<size_t>(std::ftell(out)), good + 2);
    } else {
      EXPECT_TRUE(outcome.done);
      EXPECT_EQ(static_cast<size_t>(std::ftell(out)), list.size());
    }
    std::fclose(in);
    std::fclose(out);
  }
}

// The watch sees each line of the segment as it is written, and each
// dropped line in the keyword-less form, numbered by its place in the list.
TEST(ScanPointListTest, TheWatchSeesTheLinesWhereTheyAre) {
  PointRegister points;
  points.addPoint(points.newPoint(7, true, "pw", DayNumber(0)));
  std::string list =
      "; head\r\n"
      "Boss,2:345/67\r\n"
      "  Point,7,Sys\tName,Place,Op,-Unpublished-,300  \r\n"
      ",7,Other,Place,Op,-Unpublished-,300\r\n"
      "Point,8,Not,Listed,Op,-Unpublished-,300\r\n"
      "Point,7,Again,Place,Op,-Unpublished-,300\r\n";
  struct Seen {
    std::vector<std::string> kept;
    std::vector<std::string> dropped;
  } seen;
  ListLineWatch watch;
  watch.context = &seen;
  watch.keptLine = [](const ListLine& line, void* context) {
    static_cast<Seen*>(context)->kept.push_back(std::to_string(line.number) + ":" +
                                                std::to_string(line.point) + ":" +
                                                std::string(line.text, line.length));
  };
  watch.droppedLine = [](const ListLine& line, void* context) {
    static_cast<Seen*>(context)->dropped.push_back(std::to_string(line.number) + ":" +
                                                   std::string(line.text, line.length));
  };
  FILE* in = streamOf(list);
  FILE* out = std::tmpfile();
  ListScan scan;
  ASSERT_TRUE(scanPointList(points, {0, 0}, in, out, watch, scan).done);
  EXPECT_EQ(seen.kept, (std::vector<std::string>{
                           "2:0:Boss,2:345/67",
                           "3:7:Point,7,Sys Name,Place,Op,-Unpublished-,300",
                           "6:7:Point,7,Again,Place,Op,-Unpublished-,300",
                       }));
  EXPECT_EQ(seen.dropped, (std::vector<std::string>{"4:,7,Other,Place,Op,-Unpublished-,300\r\n"}));
  EXPECT_EQ(scan.counts.read, 6u);
  EXPECT_EQ(scan.counts.kept, 3u);
  EXPECT_TRUE(scan.listedPoints[7]);
  EXPECT_FALSE(scan.listedPoints[8]);
  std::fclose(in);
  std::fclose(out);
}

}  // namespace
}  // namespace nw
