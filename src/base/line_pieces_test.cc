#include "base/line_pieces.h"
#include "testing/failing_stream_testing.h"
#include "testing/memory_stream_testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace nw {
namespace {

// The pieces that line reads into a 2048-byte buffer give.
std::vector<std::string> piecesByLineReads(const std::string& bytes) {
  std::vector<std::string> pieces;
  FILE* f = streamOf(bytes);
  char buffer[kMaxLinePiece + 1];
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
  LinePieceReader reader(f);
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

TEST(LinePieceReaderTest, GivesThePiecesOfLineReads) {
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

// A read error ends the pieces where it happens, and the reader says so with
// the system's reason: no piece comes from beyond it, and it is never taken
// for the end of the stream, at the first block or at a later one.
TEST(LinePieceReaderTest, AReadErrorIsNoEndOfTheStream) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i)
    bytes += "line " + std::to_string(i) + "\r\n";
  for (size_t good : {size_t(0), size_t(7), size_t(5000), size_t(20000), bytes.size() - 1}) {
    FILE* f = streamFailingAfter(bytes, good);
    ASSERT_NE(f, nullptr);
    LinePieceReader reader(f);
    std::string seen;
    char* piece;
    size_t length;
    while (reader.next(piece, length))
      seen.append(piece, length);
    EXPECT_TRUE(reader.failed()) << good;
    EXPECT_EQ(reader.error(), EIO) << good;
    EXPECT_LE(seen.size(), good);
    EXPECT_EQ(seen, bytes.substr(0, seen.size()));
    std::fclose(f);
  }
}

}  // namespace
}  // namespace nw
