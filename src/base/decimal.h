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

}  // namespace nw
