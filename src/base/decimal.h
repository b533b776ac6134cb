// The one reader of decimal numbers in text. Readers differ only in what
// comes before the digits and in what a value too large for them becomes.
#pragma once

#include <cstdint>

namespace nw {

// What a value beyond the reader's range becomes.
enum class NumberOverflow {
  kWrap,      // kept modulo 2^32, as a 32-bit unsigned sum wraps; then signed
  kLow16,     // kept modulo 2^32, then its low 16 bits as a signed 16-bit value
  kSaturate,  // the nearest of INT32_MIN and INT32_MAX, as a 32-bit strtol gives
};

// What may come before the digits.
enum class NumberForm {
  kSigned,      // white space (isNumberSpace) skipped, then one optional + or -
  kDigitsOnly,  // the digits straight away; no sign
};

struct DecimalNumber {
  int32_t value;     // 0 when there is no digit
  const char* next;  // the first byte not taken: past the digits, or text
                     // itself when there is no digit
  bool hasDigits;    // at least one digit was read
};

// Reads a decimal number from text, up to end when end is not null (then a
// NUL is an ordinary byte), else up to the first byte that cannot continue
// the number. Any length of digits is read; a minus sign negates the value
// before the overflow rule takes it. text must not be null.
DecimalNumber readDecimal(const char* text, const char* end, NumberOverflow overflow,
                          NumberForm form = NumberForm::kSigned);

// The whole number that text is: 1 to mostDigits decimal digits and nothing
// else (no sign, no blank) read by readDecimal; -1 for any other text.
int32_t wholeNumberOf(const char* text, int mostDigits);

// The same for the bytes from text to end, a word within a longer text.
int32_t wholeNumberOf(const char* text, const char* end, int mostDigits);

// The number that 1 to 5 decimal digits at the start of bytes (8 bytes as
// loadLittleEndian gives them) make, when a byte that is no digit follows them;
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

}  // namespace nw
