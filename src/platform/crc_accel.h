// CRC-32 (reflected polynomial 0xEDB88320) folded with the processor's
// carry-less multiply where it has one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nw {

constexpr size_t kCrcFoldBlock = 16;

// Folds the first bytes of data, running as the CRC register before them,
// into 16 bytes `folded` whose CRC taken from register 0 is the register
// after those bytes. Returns how many bytes were folded (a multiple of 16); 0
// when the processor cannot fold or length is too short to gain by it, and
// folded is then untouched.
size_t foldCrc(uint32_t running, const unsigned char* data, size_t length,
               unsigned char folded[kCrcFoldBlock]);

}  // namespace nw
