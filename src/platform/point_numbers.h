// Reading the numbers of many "Point," lines of a point list at once, with
// the widest integer vectors the processor has.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nw {

// The 8 bytes at p as a little-endian number (the first byte lowest), on any
// byte order.
inline uint64_t loadEightBytes(const char* p) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i)
    value |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
  return value;
}

// The number that 1 to 5 decimal digits at the start of bytes (8 bytes as
// loadEightBytes gives them) make, when a byte that is no digit follows them;
// -1 for any other start (no digit, or 6 digits or more). Without a branch
// for each digit: '0' is taken from each byte, so a digit leaves 0 to 9 and
// only a byte past the first non-digit can be changed by a borrow or carry;
// each byte that is no digit gets its top bit set; the digits are moved to
// the top bytes (the bytes below become leading zeros), and pairs, fours and
// eights of them combine by multiplication into one number.
inline int32_t shortNumberAt(uint64_t bytes) {
  uint64_t values = bytes - 0x3030303030303030u;
  uint64_t nonDigits = (values | (values + 0x7676767676767676u)) & 0x8080808080808080u;
  if (nonDigits == 0) return -1;
  int digits = __builtin_ctzll(nonDigits) / 8;
  if (digits < 1 || digits > 5) return -1;
  uint64_t v = values << (8 * (8 - digits));
  v = v * 10 + (v >> 8);
  v = ((v & 0x000000FF000000FFu) * (100 + (uint64_t(1000000) << 32)) +
       ((v >> 16) & 0x000000FF000000FFu) * (1 + (uint64_t(10000) << 32))) >>
      32;
  return static_cast<int32_t>(v);
}

// The shortest line that readPointNumbers reads: "Point," and 8 bytes.
constexpr size_t kShortestNumberedLine = 14;

// For the lines of data that end at ends[0] to ends[count - 1] (offsets into
// data, rising; the first line starts at first, each next one where the one
// before ends), numbers[i] receives the number of line i when that line is
// kShortestNumberedLine to longest bytes long, begins with "Point," (the
// letters in either case) and has 1 to 5 digits and then another byte after
// it: the number shortNumberAt gives for them. Every other line, and one
// whose number is 0, receives 0. Reads no byte outside the lines.
void readPointNumbers(const char* data, uint32_t first, const uint32_t* ends, size_t count,
                      size_t longest, uint32_t* numbers);

// The ways of reading: one line at a time, or eight lines at once in the
// 64-bit lanes of AVX-512 registers.
enum class NumberScan { kNarrow, kWide };

// The widest way that the processor and the operating system support.
NumberScan bestNumberScan();

bool isNumberScanSupported(NumberScan way);

// readPointNumbers with the given way, which must be supported; the wide way
// leaves the upper register state clean. For the tests and the measurements.
void readPointNumbersWith(NumberScan way, const char* data, uint32_t first, const uint32_t* ends,
                          size_t count, size_t longest, uint32_t* numbers);

// The narrow way, which every build has (point_numbers.cc).
void readPointNumbersNarrow(const char* data, uint32_t first, const uint32_t* ends, size_t count,
                            size_t longest, uint32_t* numbers);

}  // namespace nw
