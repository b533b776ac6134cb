// Test support: a CRC table built bit by bit. Handed to updateCrc, any table
// other than crcTable is taken byte by byte, the reference that the faster
// ways of the process-wide table are checked against.
#pragma once

#include <cstdint>
#include <vector>

namespace nw {

inline std::vector<uint32_t> byteWiseCrcTable(uint32_t polynomial) {
  std::vector<uint32_t> table(256);
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t e = i;
    for (int bit = 0; bit < 8; ++bit)
      e = (e & 1u) ? (e >> 1) ^ polynomial : e >> 1;
    table[i] = e;
  }
  return table;
}

}  // namespace nw
