/*
 * Answers each time query from the test source if one is set, otherwise from the platform's system
 * function.
 */
#include "platform/clock.h"

namespace nw {

LocalDateTime systemLocalNow();
CalendarTime systemCalendarNow();

namespace {
LocalNowFn fixedLocal = nullptr;
CalendarNowFn fixedCalendar = nullptr;
}  // namespace

LocalDateTime localNow() {
  return fixedLocal ? fixedLocal() : systemLocalNow();
}
CalendarTime calendarNow() {
  return fixedCalendar ? fixedCalendar() : systemCalendarNow();
}

// The two sources are independent: with only local given, calendarNow still reads the system
// clock.
void setClockForTesting(LocalNowFn local, CalendarNowFn calendar) {
  fixedLocal = local;
  fixedCalendar = calendar;
}

}  // namespace nw
