// CRC-32 with the reflected polynomial 0xEDB88320 and no final complement:
// the value kept is the bitwise NOT of the standard CRC-32 of the same bytes.
#pragma once

#include <array>
#include <cstdint>

namespace nw {

constexpr uint32_t kCrcPolynomial = 0xEDB88320u;

// The process-wide table, built from kCrcPolynomial before the program runs.
extern const std::array<uint32_t, 256> crcTable;

// The running value after taking in length bytes of data; length <= 0 leaves
// it unchanged. Feeding a text in pieces gives the same result as in one.
uint32_t updateCrc(uint32_t running, const uint32_t* table, const void* data, int32_t length);

}  // namespace nw
