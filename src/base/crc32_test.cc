#include "base/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "testing/crc_testing.h"

namespace nw {
namespace {

// The same pseudo-random bytes on every run.
std::vector<unsigned char> seededBytes(size_t count, uint32_t seed) {
  std::vector<unsigned char> bytes(count);
  for (auto& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(seed >> 16);
  }
  return bytes;
}

uint32_t crcOf(const char* text) {
  return updateCrc(0xFFFFFFFFu, crcTable.data(), text, static_cast<int32_t>(std::strlen(text)));
}

TEST(CrcTest, TableEntries) {
  EXPECT_EQ(crcTable[0], 0u);
  EXPECT_EQ(crcTable[1], 0x77073096u);
  EXPECT_EQ(crcTable[128], 0xEDB88320u);
  EXPECT_EQ(crcTable[255], 0x2D02EF8Du);
  std::vector<uint32_t> built = byteWiseCrcTable(kCrcPolynomial);
  EXPECT_EQ(std::memcmp(built.data(), crcTable.data(), 1024), 0);
}

TEST(CrcTest, ReferenceValuesWithoutFinalComplement) {
  EXPECT_EQ(crcOf("123456789"), 0x340BC6D9u);
  EXPECT_EQ(crcOf("abc"), 0xCADBBE3Du);
  EXPECT_EQ(crcOf(""), 0xFFFFFFFFu);
  EXPECT_EQ(updateCrc(0x1234u, crcTable.data(), "x", -5), 0x1234u);
}

TEST(CrcTest, PiecesGiveTheSameAsOneCall) {
  uint32_t first = updateCrc(0xFFFFFFFFu, crcTable.data(), "1234", 4);
  EXPECT_EQ(updateCrc(first, crcTable.data(), "56789", 5), 0x340BC6D9u);
}

TEST(CrcTest, TakesInALongRunCompletely) {
  std::vector<unsigned char> run(64000, 'x');
  uint32_t whole = updateCrc(0xFFFFFFFFu, crcTable.data(), run.data(), 64000);
  uint32_t shorter = updateCrc(0xFFFFFFFFu, crcTable.data(), run.data(), 63999);
  EXPECT_EQ(updateCrc(shorter, crcTable.data(), "x", 1), whole);
  EXPECT_NE(shorter, whole);
}

// The process-wide table takes in many bytes per step; any other table goes
// byte by byte. Both must give the same register for every length and start,
// at every split point.
TEST(CrcTest, ManyBytesPerStepMatchesByteWise) {
  std::vector<uint32_t> table = byteWiseCrcTable(kCrcPolynomial);
  const uint32_t* copy = table.data();
  std::vector<unsigned char> data = seededBytes(300, 12345);
  for (int32_t length = 0; length <= 300; length += (length < 40 ? 1 : 13)) {
    for (uint32_t start : {0xFFFFFFFFu, 0u, 0x89ABCDEFu}) {
      uint32_t expected = updateCrc(start, copy, data.data(), length);
      EXPECT_EQ(updateCrc(start, crcTable.data(), data.data(), length), expected) << length;
      int32_t split = length / 3;
      uint32_t first = updateCrc(start, crcTable.data(), data.data(), split);
      EXPECT_EQ(updateCrc(first, crcTable.data(), data.data() + split, length - split), expected);
    }
  }
}

// Long runs are folded by the processor where it can: the register must be
// the byte-wise one for every length around the folding steps, at every
// alignment of the data and from any start.
TEST(CrcTest, FoldedRunsMatchByteWise) {
  std::vector<uint32_t> table = byteWiseCrcTable(kCrcPolynomial);
  const uint32_t* copy = table.data();
  std::vector<unsigned char> data = seededBytes(4200, 777);
  for (size_t offset = 0; offset < 16; offset += (offset < 4 ? 1 : 5)) {
    for (int32_t length = 0; length <= 1100; ++length) {
      for (uint32_t start : {0xFFFFFFFFu, 0u, 0x5A5A1234u}) {
        const unsigned char* at = data.data() + offset;
        ASSERT_EQ(updateCrc(start, crcTable.data(), at, length), updateCrc(start, copy, at, length))
            << "offset " << offset << " length " << length;
      }
    }
  }
  // All ones and all zeros, and a whole run across the blocks.
  std::vector<unsigned char> ones(4096, 0xFF), zeros(4096, 0);
  for (auto* run : {&ones, &zeros, &data}) {
    int32_t n = static_cast<int32_t>(run->size());
    EXPECT_EQ(updateCrc(0xFFFFFFFFu, crcTable.data(), run->data(), n),
              updateCrc(0xFFFFFFFFu, copy, run->data(), n));
  }
}

}  // namespace
}  // namespace nw
