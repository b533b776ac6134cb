// Any processor: 8 bytes at a time in the bits of a 64-bit word.
#include "driver/comma_scan.h"

#include <cstring>

#include "base/little_endian.h"

namespace nw {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighBits = kOnes * 0x80;
constexpr uint64_t kLowBits = kOnes * 0x7F;

// The 8 bytes at p as loadLittleEndian gives them, in one load.
inline uint64_t wordAt(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) word = __builtin_bswap64(word);
  return word;
}

// 0x80 in each byte of word that is 0, and in no other.
constexpr uint64_t zeroBytes(uint64_t word) {
  return ~(((word & kLowBits) + kLowBits) | word | kLowBits);
}

// 0x80 in each byte of word outside 0x21 to 0x7E: its low seven bits plus
// 0x5F carry into the top bit from 0x21 on, plus 1 from 0x7F on; neither sum
// leaves its byte.
constexpr uint64_t unusualBytes(uint64_t word) {
  uint64_t low = word & kLowBits;
  uint64_t graphic = ~word & (low + kOnes * 0x5F) & ~(low + kOnes);
  return ~graphic & kHighBits;
}

// 0x80 in each byte of word that is a digit: of those whose top bit is
// clear, the low seven bits plus 0x50 reach 0x80 from '0' on, plus 0x46 from
// ':' on; no sum leaves its byte.
constexpr uint64_t digitBytes(uint64_t word) {
  uint64_t low = word & kLowBits;
  return ~word & (low + kOnes * 0x50) & ~(low + kOnes * 0x46) & kHighBits;
}

// The top bits of the 8 bytes of marks (0x80 or 0 each) as 8 bits, the
// first byte's lowest: every product of the multiplication lands on a bit of
// its own, the top bit of byte i on bit 56 + i.
constexpr uint64_t byteMarks(uint64_t marks) {
  return ((marks >> 7) * 0x0102040810204080u) >> 56;
}

bool markNarrow(const char* text, size_t length, LineMarks& marks) {
  uint64_t odd = 0;
  // The marks of 64 bytes gather in one word each.
  uint64_t commas = 0;
  uint64_t digits = 0;
  uint64_t dashes = 0;
  auto take = [&](size_t at, uint64_t word, uint64_t inLine) {
    odd |= unusualBytes(word) & inLine;
    int shift = static_cast<int>(at % 64);
    commas |= byteMarks(zeroBytes(word ^ (kOnes * ',')) & inLine) << shift;
    digits |= byteMarks(digitBytes(word) & inLine) << shift;
    dashes |= byteMarks(zeroBytes(word ^ (kOnes * '-')) & inLine) << shift;
  };
  auto store = [&](size_t word) {
    marks.commas[word] = commas;
    marks.digits[word] = digits;
    marks.dashes[word] = dashes;
    commas = digits = dashes = 0;
  };
  size_t at = 0;
  for (; at + 8 <= length; at += 8) {
    take(at, wordAt(text + at), ~uint64_t(0));
    if (at % 64 == 56) store(at / 64);
  }
  if (at < length) {
    // The last bytes: the line's last eight when it has that many, shifted
    // so that the bytes already taken fall out, else byte by byte.
    size_t rest = length - at;
    uint64_t word = length >= 8 ? wordAt(text + length - 8) >> (8 * (8 - rest))
                                : loadLittleEndian(text + at, rest);
    take(at, word, (uint64_t(1) << (8 * rest)) - 1);
  }
  if (length % 64 != 0) store(length / 64);
  return odd != 0;
}

}  // namespace

LineScan bestLineScan() {
  return LineScan::kNarrow;
}

bool isLineScanSupported(LineScan way) {
  return way == LineScan::kNarrow;
}

bool markLineWith(LineScan, const char* text, size_t length, LineMarks& marks) {
  return markNarrow(text, length, marks);
}

bool markLine(const char* text, size_t length, LineMarks& marks) {
  return markNarrow(text, length, marks);
}

}  // namespace nw
