/*
 * Turns address text into four numbers and back. The parser makes one pass with a single cursor,
 * which the digit reader moves past each part, and an error overwrites the parts already read with
 * the invalid marker. The formatter prints whatever the fields hold, markers included, as plain
 * numbers.
 */
#include "netmail/address.h"

#include <cstdio>

#include "base/decimal.h"

namespace nw {

namespace {

// Reads decimal digits into *field, kept to their low 16 bits.
const char* readDigits(const char* p, int16_t* field) {
  DecimalNumber number = readDecimal(p, nullptr, NumberOverflow::kLow16, NumberForm::kDigitsOnly);
  *field = static_cast<int16_t>(number.value);
  return number.next;
}

inline bool endsAddress(char c) {
  return c == '\0' || c == ' ';
}

void setAll(FtnAddress& a, int16_t value) {
  a.zone = a.net = a.node = a.point = value;
}

}  // namespace

void parseAddress(FtnAddress& a, const char* text) {
  setAll(a, 0);
  if (!text) return setAll(a, kAddrInvalid);
  if (*text == '*') return setAll(a, kAddrWildcard);

  // zone, then each later part with its leading separator.
  int16_t* fields[4] = {&a.zone, &a.net, &a.node, &a.point};
  const char separators[4] = {0, ':', '/', '.'};
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      // Text may stop before any separator: "2:345" ends here at part 2, so node and point keep
      // their 0.
      if (endsAddress(*p)) return;
      if (*p != separators[part]) return setAll(a, kAddrInvalid);
      ++p;
      if (*p == '*') {
        for (int rest = part; rest < 4; ++rest)
          *fields[rest] = kAddrWildcard;
        return;
      }
    }
    p = readDigits(p, fields[part]);
  }
  if (!endsAddress(*p)) setAll(a, kAddrInvalid);
}

std::string formatAddress(const FtnAddress& a) {
  // Four numbers of up to six characters, three separators and the terminator take 28 bytes, so
  // nothing is cut and len stays inside the buffer.
  char buffer[32];
  int len = std::snprintf(buffer, sizeof buffer, "%d:%d/%d", a.zone, a.net, a.node);
  if (a.point != 0) std::snprintf(buffer + len, sizeof buffer - len, ".%d", a.point);
  return std::string(buffer);
}

}  // namespace nw
