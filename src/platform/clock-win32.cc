/*
 * Supplies the Windows clock readings that clock.cc uses when no test source is set, and the
 * sleep.
 */
#include <windows.h>

#include "platform/clock.h"

namespace nw {

LocalDateTime systemLocalNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

CalendarTime systemCalendarNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // 100-nanosecond ticks since 1601-01-01; 1970-01-01 lies 11644473600 s later.
  uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  const uint64_t kUnixEpoch = 116444736000000000ULL;
  int64_t sinceEpoch = static_cast<int64_t>(ticks - kUnixEpoch);
  int64_t seconds = sinceEpoch / 10000000;
  int64_t rest = sinceEpoch % 10000000;
  // Division truncates toward zero, so a time before 1970 borrows a second: -1 tick becomes second
  // -1 with rest 9999999, which gives 999999 microseconds.
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  return {seconds, static_cast<int32_t>(rest / 10)};
}

void sleepMilliseconds(int ms) {
  // Cast to DWORD, a negative ms would wait for weeks or forever.
  Sleep(ms > 0 ? static_cast<DWORD>(ms) : 0);
}

}  // namespace nw
