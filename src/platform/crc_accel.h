// CRC-32 (reflected polynomial 0xEDB88320) folded with the processor's
// carry-less multiply where it has one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nw {

constexpr size_t kCrcFoldBlock = 16;

// The ways of folding, from the narrowest: none (the table does it all), 16
// bytes to a lane (PCLMULQDQ), 32 and 64 bytes to a lane (VPCLMULQDQ on AVX2
// and AVX-512 registers).
enum class CrcFold { kNone, kLanes128, kLanes256, kLanes512 };

// The widest way that both the processor and the operating system (which must
// save the wide registers) support; found once, on the first call.
CrcFold bestCrcFold();

// Whether way can be used here; kNone always can.
bool isCrcFoldSupported(CrcFold way);

// Folds the first bytes of data, running as the CRC register before them,
// into 16 bytes `folded` whose CRC taken from register 0 is the register
// after those bytes. Returns how many bytes were folded (a multiple of 16); 0
// when the processor cannot fold or length is too short to gain by it, and
// folded is then untouched. Uses bestCrcFold().
size_t foldCrc(uint32_t running, const unsigned char* data, size_t length,
               unsigned char folded[kCrcFoldBlock]);

// The same with the given way, which must be supported; the wide ways leave
// the processor's upper register state clean, so the SSE code after them runs
// at full speed. For the tests and the measurements.
size_t foldCrcWith(CrcFold way, uint32_t running, const unsigned char* data, size_t length,
                   unsigned char folded[kCrcFoldBlock]);

}  // namespace nw
