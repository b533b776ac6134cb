#include "base/crc32.h"

#include <array>
#include <cstdlib>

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

}  // namespace

// Computed at compile time, so the table cannot fail to exist.
constexpr std::array<uint32_t, 256> crcTable = buildTable();

uint32_t* makeCrcTable(uint32_t* table, uint32_t polynomial) {
  if (!table) table = static_cast<uint32_t*>(std::malloc(256 * sizeof(uint32_t)));
  if (!table) return nullptr;
  for (uint32_t i = 0; i < 256; ++i)
    table[i] = tableEntry(i, polynomial);
  return table;
}

uint32_t updateCrc(uint32_t running, const uint32_t* table, const void* data, int32_t length) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (; length > 0; --length)
    running = (running >> 8) ^ table[(running ^ *p++) & 0xFFu];
  return running;
}

}  // namespace nw
