#include "base/crc32.h"

#include <array>

#include "platform/crc_accel.h"

namespace nw {

namespace {

constexpr uint32_t tableEntry(uint32_t index, uint32_t polynomial) {
  uint32_t e = index;
  for (int bit = 0; bit < 8; ++bit)
    e = (e & 1u) ? (e >> 1) ^ polynomial : e >> 1;
  return e;
}

constexpr std::array<uint32_t, 256> buildTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i)
    table[i] = tableEntry(i, kCrcPolynomial);
  return table;
}

// The byte-wise step, for any table.
inline uint32_t crcByte(uint32_t running, const uint32_t* table, unsigned char byte) {
  return (running >> 8) ^ table[(running ^ byte) & 0xFFu];
}

// For the process-wide polynomial, 16 bytes are taken in per step: slice k
// gives the effect of a byte followed by k zero bytes, so the 16 lookups of a
// step combine into the same register value that 16 byte-wise steps give.
constexpr int kSlices = 16;
using SliceTables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr SliceTables buildSlices() {
  SliceTables slices{};
  slices[0] = buildTable();
  for (int k = 1; k < kSlices; ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t previous = slices[k - 1][i];
      slices[k][i] = (previous >> 8) ^ slices[0][previous & 0xFFu];
    }
  }
  return slices;
}

constexpr SliceTables slices = buildSlices();

// The four bytes at p as a little-endian number, on any byte order.
inline uint32_t load32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t updateSliced(uint32_t running, const unsigned char* p, int32_t length) {
  for (; length >= kSlices; length -= kSlices, p += kSlices) {
    uint32_t a = load32(p) ^ running;
    uint32_t b = load32(p + 4);
    uint32_t c = load32(p + 8);
    uint32_t d = load32(p + 12);
    running = slices[15][a & 0xFFu] ^ slices[14][(a >> 8) & 0xFFu] ^ slices[13][(a >> 16) & 0xFFu] ^
              slices[12][a >> 24] ^ slices[11][b & 0xFFu] ^ slices[10][(b >> 8) & 0xFFu] ^
              slices[9][(b >> 16) & 0xFFu] ^ slices[8][b >> 24] ^ slices[7][c & 0xFFu] ^
              slices[6][(c >> 8) & 0xFFu] ^ slices[5][(c >> 16) & 0xFFu] ^ slices[4][c >> 24] ^
              slices[3][d & 0xFFu] ^ slices[2][(d >> 8) & 0xFFu] ^ slices[1][(d >> 16) & 0xFFu] ^
              slices[0][d >> 24];
  }
  for (; length > 0; --length)
    running = crcByte(running, slices[0].data(), *p++);
  return running;
}

}  // namespace

// Computed at compile time, so the table cannot fail to exist.
constexpr std::array<uint32_t, 256> crcTable = buildTable();

uint32_t updateCrc(uint32_t running, const uint32_t* table, const void* data, int32_t length) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  if (table == crcTable.data()) {
    // Long runs are folded by the processor where it can; the 16 bytes it
    // leaves carry the register on from 0.
    unsigned char folded[kCrcFoldBlock];
    size_t done = length > 0 ? foldCrc(running, p, static_cast<size_t>(length), folded) : 0;
    if (done > 0) {
      running = updateSliced(0, folded, kCrcFoldBlock);
      p += done;
      length -= static_cast<int32_t>(done);
    }
    return updateSliced(running, p, length);
  }
  for (; length > 0; --length)
    running = crcByte(running, table, *p++);
  return running;
}

}  // namespace nw
