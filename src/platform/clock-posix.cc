/*
 * Supplies the system clock readings that clock.cc uses when no test source is set, and a sleep
 * that signals do not cut short.
 */
#include <sys/time.h>
#include <time.h>

#include <cerrno>

#include "platform/clock.h"

namespace nw {

LocalDateTime systemLocalNow() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

CalendarTime systemCalendarNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return {static_cast<int64_t>(ts.tv_sec), static_cast<int32_t>(ts.tv_nsec / 1000)};
}

void sleepMilliseconds(int ms) {
  struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
  // An interrupted nanosleep stores the unslept time in left, so the retry waits only for the
  // remainder.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace nw
