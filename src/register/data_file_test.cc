/*
 * Checks the data file's layout, the in-place CRC update, and the merging read and replacing write
 * of the register. Expected bytes are mostly built by u32, u16 and datBytes, not by the encoder
 * under test, so a mistake made alike in encoding and decoding still shows. Reading changes only
 * points that are already registered, so the reading tests first add points and then compare their
 * days. Failures are looked for in the returned Outcome; printing and signals are left to the
 * commands.
 */
#include "register/data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "register/point_table.h"
#include "testing/register_testing.h"

namespace nw {
namespace {

// Low byte first: 0xDEADBEEF gives EF BE AD DE. The braces build the string from single chars, so
// zero bytes are kept.
std::string u32(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string u16(uint16_t v) {
  return std::string{char(v), char(v >> 8)};
}

// A data file as its bytes: the CRC, the count and (number, day) records,
// each record's password field filled with fill.
std::string datBytes(uint32_t crc, std::initializer_list<std::pair<int16_t, int32_t>> records,
                     char fill = '\0') {
  // The count is taken from the list, so a test that needs a wrong one overwrites bytes 4 and 5
  // afterwards. The result has 6 + 16 * n bytes.
  std::string bytes = u32(crc) + u16(static_cast<uint16_t>(records.size()));
  for (const auto& r : records) {
    bytes += u16(static_cast<uint16_t>(r.first)) + std::string(10, fill) +
             u32(static_cast<uint32_t>(r.second));
  }
  return bytes;
}

class DataFileTest : public RegisterTest {
 protected:
  // Gives the points today as last-seen day, so a point that a read leaves alone shows as 0 in
  // days(). A failed ASSERT in here leaves only this helper, not the test that called it.
  void configure(std::initializer_list<int16_t> numbers) {
    for (int16_t n : numbers) {
      ASSERT_TRUE(points.addPoint(points.newPoint(n, false, "pw", DayNumber(testToday()))));
    }
  }
  // Shows days relative to today, in register order: a point 3 last seen 30 days ago gives
  // "3:-30;".
  std::string days() {
    std::string list;
    for (int32_t i = 0; i < points.count(); ++i) {
      list += std::to_string(points[i]->number) + ":" +
              std::to_string(points[i]->lastSeen.n - testToday()) + ";";
    }
    return list;
  }
  // Writes the register to path: 0 when done, else 1, the outcome in
  // written; out receives what was printed (nothing, ever).
  int write(const std::string& path, std::string* out) {
    DosStr name(path.c_str());
    ::testing::internal::CaptureStdout();
    // The outcome is kept in the fixture so that a test can check its error code after the 0 or 1
    // returned here.
    written = writeDat(name, points);
    *out = ::testing::internal::GetCapturedStdout();
    return written.done ? 0 : 1;
  }
  int read(const std::string& path) { return readDat(DosStr(path.c_str()), points).done ? 0 : 1; }

  Outcome written;
};

// The head and a record, field by field, both ways; a record's password
// field is written as zeros and only reported when read.
TEST(DatLayoutTest, HeadAndRecordEncodeAndDecode) {
  unsigned char head[kDatHeadSize];
  encodeDatHead({0xDEADBEEF, 0x0102}, head);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head), sizeof head), u32(0xDEADBEEF) + u16(0x0102));
  DatHead back = decodeDatHead(head);
  EXPECT_EQ(back.sentListCrc, 0xDEADBEEFu);
  EXPECT_EQ(back.count, 0x0102u);

  unsigned char record[kDatRecordSize];
  // Filled with x beforehand, so a password byte that the encoder failed to clear would show.
  std::memset(record, 'x', sizeof record);
  // Negative values go out in two's complement: -2 as FFFE, -5 as FFFFFFFB. The false for
  // passwordClear must have no effect on the bytes.
  encodeDatRecord({-2, -5, false}, record);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), sizeof record),
            u16(0xFFFE) + std::string(10, '\0') + u32(0xFFFFFFFB));
  DatRecord decoded = decodeDatRecord(record);
  EXPECT_EQ(decoded.number, -2);
  EXPECT_EQ(decoded.lastSeen, -5);
  EXPECT_TRUE(decoded.passwordClear);
  // Byte 11 is the last of the password field (bytes 2 to 11), so this shows that the scan reaches
  // its end.
  record[11] = 1;
  EXPECT_FALSE(decodeDatRecord(record).passwordClear);
}

TEST_F(DataFileTest, StoringTheCrcChangesOnlyItsFourBytes) {
  std::string path = scratchPath(".dat");
  // Everything behind the CRC: the count and two records, 34 bytes. The p's in the password fields
  // would become zeros if the records were encoded anew.
  std::string records = datBytes(5, {{4, 9}, {7, -1}}, 'p').substr(4);
  writeFile(path, u32(5) + records);
  ASSERT_TRUE(storeSentListCrc(path.c_str(), 0xA1B2C3D4).done);
  EXPECT_EQ(readFile(path), u32(0xA1B2C3D4) + records);
  // This second call of scratchPath yields a name with no file; storing updates an existing file
  // and does not create one.
  EXPECT_FALSE(storeSentListCrc(scratchPath(".dat").c_str(), 1).done);  // no such file
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_FALSE(storeSentListCrc(path.c_str(), 2).done);
  EXPECT_EQ(readFile(path), u32(0xA1B2C3D4) + records);
  chmod(path.c_str(), 0644);
  EXPECT_EQ(tones.steps.size(), 0u);
}

TEST_F(DataFileTest, WritesTheRegisterFieldByField) {
  configure({3, 1, 32767});
  points[1]->lastSeen.n = -5;
  // Four different bytes, so a wrong byte order cannot go unnoticed.
  points[2]->lastSeen.n = 0x01020304;
  points.sentListCrc = 0xDEADBEEF;
  std::string path = scratchPath(".dat");
  std::string out;
  ASSERT_EQ(write(path, &out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(readFile(path), datBytes(0xDEADBEEF, {{3, testToday()}, {1, -5}, {32767, 0x01020304}}));
  EXPECT_EQ(tones.steps.size(), 0u);
}

// A fresh register has CRC 0 and no points, which leaves a head of zeros and no records.
TEST_F(DataFileTest, EmptyRegisterIsSixBytes) {
  std::string path = scratchPath(".dat");
  std::string out;
  ASSERT_EQ(write(path, &out), 0);
  EXPECT_EQ(readFile(path), std::string(6, '\0'));
}

TEST_F(DataFileTest, ReadMergesConfiguredPointsOnly) {
  configure({1, 2, 3});
  std::string path = scratchPath(".dat");
  // Another order than the configuration's, a point that is not configured,
  // numbers no point can have, and a password field that is not empty.
  writeFile(path,
            datBytes(0x12345678,
                     {{3, testToday() - 30}, {9, 7}, {0, 1}, {-1, 2}, {1, testToday() + 2}}, 'x'));
  ASSERT_EQ(read(path), 0);
  EXPECT_EQ(points.sentListCrc, 0x12345678u);
  // Points 1 and 3 take their days from the file, while 2 has no record and keeps today. Records
  // 9, 0 and -1 add no points, and the order stays that of the configuration.
  EXPECT_EQ(days(), "1:2;2:0;3:-30;");
  std::string out;
  ASSERT_EQ(write(path, &out), 0);
  // Writing back drops the records of unknown points, adds one for point 2 and turns the x's into
  // zeros.
  EXPECT_EQ(readFile(path),
            datBytes(0x12345678, {{1, testToday() + 2}, {2, testToday()}, {3, testToday() - 30}}));
}

TEST_F(DataFileTest, ShortAndOddFiles) {
  // A file shorter than the 6-byte head fails and changes nothing. With a whole head the read
  // succeeds, taking whole records up to the counted number: 6 + 16 + 15 bytes lack one byte of
  // the second record, so point 2 keeps its day, and a tail behind the last counted record is
  // ignored.
  struct Case {
    const char* what;
    std::string bytes;  // "<missing>" for no file
    int result;
    uint32_t crc;
    const char* days;
  } cases[] = {
      {"no file", "<missing>", 1, 7, "1:0;2:0;"},
      {"empty", "", 1, 7, "1:0;2:0;"},
      {"five bytes", datBytes(0xAABBCCDD, {}).substr(0, 5), 1, 7, "1:0;2:0;"},
      {"no records", datBytes(0xAABBCCDD, {}), 0, 0xAABBCCDD, "1:0;2:0;"},
      {"cut-off record",
       datBytes(0xAABBCCDD, {{1, testToday() - 1}, {2, testToday() - 2}}).substr(0, 6 + 16 + 15), 0,
       0xAABBCCDD, "1:-1;2:0;"},
      {"fewer records than counted", datBytes(1, {{2, testToday() - 4}}).replace(4, 2, u16(500)), 0,
       1, "1:0;2:-4;"},
      {"bytes after the records", datBytes(1, {{2, testToday() - 4}}) + "tail", 0, 1, "1:0;2:-4;"},
  };
  for (const Case& c : cases) {
    SetUp();
    configure({1, 2});
    // A value that no case has in its file, so a CRC still at 7 proves that the read did not touch
    // it.
    points.sentListCrc = 7;
    std::string path = scratchPath(".dat");
    if (c.bytes != "<missing>") writeFile(path, c.bytes);
    EXPECT_EQ(read(path), c.result) << c.what;
    EXPECT_EQ(points.sentListCrc, c.crc) << c.what;
    EXPECT_EQ(days(), c.days) << c.what;
  }
}

TEST_F(DataFileTest, ReadOnlyFileIsNotReplaced) {
  configure({1});
  std::string path = scratchPath(".dat");
  std::string old = datBytes(5, {{4, 9}});
  writeFile(path, old);
  // Replacing a file by rename needs write permission on the directory, not on the file, so
  // writeDat has to look at the file's own mode to refuse.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  std::string out;
  EXPECT_EQ(write(path, &out), 1);
  EXPECT_EQ(written.error, EACCES);
  EXPECT_EQ(out, "");
  EXPECT_EQ(tones.signals(), 0);  // the command reports it
  EXPECT_EQ(readFile(path), old);
  chmod(path.c_str(), 0644);
}

TEST_F(DataFileTest, FailedWriteLeavesNoFile) {
  configure({1});
  // The new file is made beside the target, so a missing directory already stops its creation,
  // with ENOENT.
  std::string path = scratchPath("-missing-dir/x.dat");
  std::string out;
  EXPECT_EQ(write(path, &out), 1);
  EXPECT_EQ(written.error, ENOENT);
  EXPECT_EQ(out, "");
  EXPECT_EQ(tones.signals(), 0);  // the command reports it
  EXPECT_EQ(readFile(path), "<missing>");
}

TEST_F(DataFileTest, ReplacementKeepsThePermissions) {
  std::string path = scratchPath(".dat");
  // The old content need not be a valid data file, as writing does not read it. The new file takes
  // its place, so the mode has to be carried over.
  writeFile(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  std::string out;
  ASSERT_EQ(write(path, &out), 0);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask removes the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(DataFileTest, AllPointsRoundTrip) {
  // Point n gets day n, so index i must later read back i + 1. That gives each record its own
  // value and exposes one that lands on the wrong point.
  for (int32_t n = 1; n <= kMaxPointNumber; ++n) {
    ASSERT_TRUE(
        points.addPoint(points.newPoint(static_cast<int16_t>(n), n % 2, "pw", DayNumber(n))));
  }
  std::string path = scratchPath(".dat");
  std::string out;
  ASSERT_EQ(write(path, &out), 0);
  std::string bytes = readFile(path);
  ASSERT_EQ(bytes.size(), 6u + 16u * kMaxPointNumber);
  // Zeroed first, so the days found afterwards can only come from the file.
  for (int32_t i = 0; i < points.count(); ++i)
    points[i]->lastSeen.n = 0;
  ASSERT_EQ(read(path), 0);
  for (int32_t i = 0; i < points.count(); ++i)
    ASSERT_EQ(points[i]->lastSeen.n, i + 1);
  // Cut inside a record far into the file: the whole records before it are
  // read, in however many blocks they come.
  writeFile(path, bytes.substr(0, 6 + 16 * 3000 + 5));
  for (int32_t i = 0; i < points.count(); ++i)
    points[i]->lastSeen.n = 0;
  // Records are read 2048 at a time: the second block gets 952 whole records and 5 stray bytes.
  // The read still counts as done, and points from index 3000 on keep their 0.
  ASSERT_EQ(read(path), 0);
  for (int32_t i = 0; i < points.count(); ++i)
    ASSERT_EQ(points[i]->lastSeen.n, i < 3000 ? i + 1 : 0) << i;
}

}  // namespace
}  // namespace nw
