/*
 * Turns decimal text into 32-bit numbers in one pass that serves every overflow rule. readDecimal
 * takes the optional blanks and sign, then builds a wrapped and a saturated sum side by side, and
 * only at the end picks one and applies the sign. The wholeNumberOf pair adds the demand that the
 * digits fill the text.
 */
#include "base/decimal.h"

#include <cstring>

#include "base/chars.h"

namespace nw {

DecimalNumber readDecimal(const char* text, const char* end, NumberOverflow overflow,
                          NumberForm form) {
  const char* p = text;
  auto more = [&p, end] { return end == nullptr || p < end; };
  bool negative = false;
  if (form == NumberForm::kSigned) {
    while (more() && isNumberSpace(*p))
      ++p;
    if (more() && (*p == '+' || *p == '-')) negative = *p++ == '-';
  }
  // Wrapped: kept modulo 2^32. Saturated: kept in 64 bits and no longer
  // grown past the 32-bit range, so no length of digits can overflow it.
  constexpr int64_t kLimit = int64_t(INT32_MAX) + 1;
  uint32_t wrapped = 0;
  int64_t saturated = 0;
  const char* digits = p;
  for (; more() && *p >= '0' && *p <= '9'; ++p) {
    uint32_t digit = static_cast<uint32_t>(*p - '0');
    wrapped = wrapped * 10u + digit;
    // The last step starts below 2^31, so the sum stays under 21474836480, far inside 64 bits.
    if (saturated < kLimit) saturated = saturated * 10 + digit;
  }
  // Returning text rather than p gives back blanks and a sign already passed: "+-7" takes nothing.
  if (p == digits) return {0, text, false};
  int32_t value;
  switch (overflow) {
    case NumberOverflow::kSaturate:
      if (negative) {
        value = saturated >= kLimit ? INT32_MIN : static_cast<int32_t>(-saturated);
      } else {
        value = saturated > INT32_MAX ? INT32_MAX : static_cast<int32_t>(saturated);
      }
      break;
    case NumberOverflow::kLow16:
      if (negative) wrapped = 0u - wrapped;
      // 65537 becomes 1 and 32768 becomes -32768.
      value = static_cast<int16_t>(static_cast<uint16_t>(wrapped & 0xffffu));
      break;
    case NumberOverflow::kWrap:
    default:
      if (negative) wrapped = 0u - wrapped;
      value = static_cast<int32_t>(wrapped);
      break;
  }
  return {value, p, true};
}

int32_t wholeNumberOf(const char* text, const char* end, int mostDigits) {
  DecimalNumber number = readDecimal(text, end, NumberOverflow::kSaturate, NumberForm::kDigitsOnly);
  // Leading zeros count towards mostDigits: with 5, "00007" is 7 but "000007" is -1.
  bool whole = number.hasDigits && number.next == end && end - text <= mostDigits;
  return whole ? number.value : -1;
}

int32_t wholeNumberOf(const char* text, int mostDigits) {
  return wholeNumberOf(text, text + std::strlen(text), mostDigits);
}

}  // namespace nw
