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

// The pieces that line reads into a 2048-byte buffer give.
std::vector<std::string> piecesByLineReads(const std::string& bytes) {
  std::vector<std::string> pieces;
  FILE* f = streamOf(bytes);
  char buffer[kMaxListPiece + 1];
  long at = 0;
  while (std::fgets(buffer, sizeof buffer, f)) {
    // A piece may hold NUL bytes; its length is how far the stream moved.
    long now = std::ftell(f);
    pieces.emplace_back(bytes, static_cast<size_t>(at), static_cast<size_t>(now - at));
    at = now;
  }
  std::fclose(f);
  return pieces;
}

std::vector<std::string> piecesByReader(const std::string& bytes) {
  std::vector<std::string> pieces;
  FILE* f = streamOf(bytes);
  ListPieceReader reader(f);
  char* piece;
  size_t length;
  while (reader.next(piece, length)) {
    EXPECT_EQ(reader.firstNul(), std::memchr(piece, '\0', length));
    EXPECT_EQ(reader.firstTab(), std::memchr(piece, '\t', length));
    // The caller may change the piece; the next pieces stay right.
    if (char* tab = reader.firstTab()) *tab = ' ';
    pieces.emplace_back(piece, length);
  }
  EXPECT_FALSE(reader.failed());
  std::fclose(f);
  return pieces;
}

TEST(ListPieceReaderTest, GivesThePiecesOfLineReads) {
  std::mt19937 random(20240301);
  // Line lengths around the piece size and the block size, NUL bytes, CR,
  // files with and without a final line end.
  const size_t lengths[] = {0, 1, 2, 80, 2045, 2046, 2047, 2048, 4093, 4094, 4095, 70000};
  const char fill[] = {'a', '\0', '\r', '\t', ' '};
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    size_t target = round < 20 ? 5000 : 200000;
    while (bytes.size() < target) {
      size_t length = lengths[random() % (sizeof lengths / sizeof lengths[0])];
      for (size_t i = 0; i < length; ++i)
        bytes += fill[random() % sizeof fill];
      bytes += '\n';
    }
    if (round % 2) bytes.pop_back();
    std::vector<std::string> expected = piecesByLineReads(bytes);
    std::vector<std::string> got = piecesByReader(bytes);
    // Compared with the first tab of each piece made a blank, as the reader's
    // caller did.
    for (std::string& piece : expected) {
      size_t tab = piece.find('\t');
      if (tab != std::string::npos) piece[tab] = ' ';
    }
    ASSERT_EQ(got, expected) << "round " << round;
  }
  EXPECT_TRUE(piecesByReader("").empty());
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
