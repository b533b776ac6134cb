#include "base/day_number.h"

#include "platform/clock.h"

namespace nw {

void DayNumber::setToday() {
  LocalDateTime now = localNow();
  n = fromDate(now.year, now.month, now.day);
}

int32_t DayNumber::fromDate(int year, int month, int day) {
  int32_t y = year;
  int32_t m = month;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  int32_t a = y / 100;
  int32_t b = 2 - a + a / 4;
  uint32_t k = (1461u * static_cast<uint32_t>(y)) >> 2;
  uint32_t l = (306001u * static_cast<uint32_t>(m + 1)) / 10000u;
  uint32_t sum = k + l + static_cast<uint32_t>(day) + 1720994u + static_cast<uint32_t>(b);
  return static_cast<int32_t>(sum);
}

}  // namespace nw
