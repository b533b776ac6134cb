/*
 * Checks showDataFile on files built byte by byte: u16, u32 and record lay out the numbers by
 * hand, without the decoder under test, and show returns the printed text with the result. One
 * test compares whole outputs of well-formed files, the other looks for the telling part of each
 * failure line.
 */
#include "driver/dat_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/day_number.h"
#include "testing/msg_test_files.h"

namespace nw {
namespace {

using testing::TempDir;
using testing::writeFile;

// Low byte first: 5 becomes 05 00.
std::string u16(unsigned v) {
  return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
}
// Low half first, so 0x1234abcd is stored as CD AB 34 12.
std::string u32(uint32_t v) {
  return u16(v & 0xffff) + u16(v >> 16);
}
// Makes 16 bytes: the number in 2, the password field in 10, the day in 4. A passwordByte other
// than NUL triggers the viewer's password note.
std::string record(int16_t number, int32_t day, char passwordByte = '\0') {
  return u16(static_cast<uint16_t>(number)) + std::string(10, passwordByte) +
         u32(static_cast<uint32_t>(day));
}

struct Shown {
  int result;
  std::string out;
};

Shown show(const std::string& path, int32_t today) {
  FILE* out = std::tmpfile();
  Shown shown{showDataFile(path.c_str(), out, today), std::string()};
  // A stream that was written must be repositioned before it is read.
  std::rewind(out);
  // c is an int so that a byte 0xFF is not taken for EOF.
  for (int c; (c = std::getc(out)) != EOF;)
    shown.out += static_cast<char>(c);
  std::fclose(out);
  return shown;
}

TEST(ShowDataFile, PointsWithDatesAndAges) {
  TempDir dir;
  const int32_t today = DayNumber::fromDate(2026, 12, 22);
  // Covers today, the singular "1 day", the plural, a day still to come with a filled password
  // field, and a negative number whose day 0 has no date.
  writeFile(dir.file("n.dat"), u32(0x1234abcd) + u16(5) + record(1, today) + record(2, today - 1) +
                                   record(3, today - 40) + record(5, today + 2, 'x') +
                                   record(-7, 0));
  Shown shown = show(dir.file("n.dat"), today);
  EXPECT_EQ(shown.result, 0);
  EXPECT_EQ(shown.out, "=== " + dir.file("n.dat") +
                           "\n"
                           "Stored CRC: 1234ABCD (the segment sent last)\n"
                           "Points:     5\n"
                           "  point     1  last seen 2026-12-22 (today)\n"
                           "  point     2  last seen 2026-12-21 (1 day ago)\n"
                           "  point     3  last seen 2026-11-12 (40 days ago)\n"
                           "  point     5  last seen 2026-12-24 (in 2 days), password field not "
                           "zero\n"
                           "  point    -7  last seen day 0 (not a date)\n");

  // With a count of 0 the head alone is the whole file, and its 6 bytes fit.
  writeFile(dir.file("empty.dat"), u32(0) + u16(0));
  EXPECT_EQ(show(dir.file("empty.dat"), today).out,
            "=== " + dir.file("empty.dat") +
                "\nStored CRC: 00000000 (no segment sent yet)\nPoints:     0\n");
}

TEST(ShowDataFile, FilesThatDoNotFitTheirLayout) {
  TempDir dir;
  // 38 bytes in all; the first 30 hold the head, record 1 up to byte 22, and 8 bytes of record 2.
  const std::string two = u32(7) + u16(2) + record(1, 2460000) + record(2, 2460001);
  struct Case {
    const char* name;
    std::string bytes;
    bool missing;
    const char* expected;
  } cases[] = {
      {"missing", "", true, "Can not open data file "},
      {"short head", std::string(5, '\0'), false, "holds 5 bytes, fewer than its 6-byte head\n"},
      {"cut-off record", two.substr(0, 30), false, ": 30 bytes, but 2 records take 38\n"},
      {"bytes after the records", two + "zz", false, ": 40 bytes, but 2 records take 38\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("x.dat");
    // The cases share one file name, so what an earlier case wrote must go before a missing file
    // can be tested.
    std::remove(path.c_str());
    if (!c.missing) writeFile(path, c.bytes);
    Shown shown = show(path, 2460001);
    EXPECT_EQ(shown.result, 1);
    EXPECT_NE(shown.out.find(c.expected), std::string::npos) << shown.out;
  }
  // The complete records of a cut-off file are shown.
  writeFile(dir.file("cut.dat"), two.substr(0, 30));
  EXPECT_NE(show(dir.file("cut.dat"), 2460001).out.find("point     1  last seen"),
            std::string::npos);
}

}  // namespace
}  // namespace nw
