#include "netmail/address.h"

#include <cstdio>

namespace nw {

namespace {

// Reads decimal digits into *field with 16-bit wrap-around.
const char* readDigits(const char* p, int16_t* field) {
  uint16_t value = 0;
  while (*p >= '0' && *p <= '9') {
    value = static_cast<uint16_t>(value * 10u + static_cast<uint16_t>(*p - '0'));
    ++p;
  }
  *field = static_cast<int16_t>(value);
  return p;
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

const char* formatAddress(const FtnAddress& a) {
  static char buffer[32];
  int len = std::snprintf(buffer, sizeof buffer, "%d:%d/%d", a.zone, a.net, a.node);
  if (a.point != 0) std::snprintf(buffer + len, sizeof buffer - len, ".%d", a.point);
  return buffer;
}

}  // namespace nw
