#include "driver/seen_command.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/day_number.h"
#include "base/decimal.h"
#include "base/report.h"
#include "driver/command_start.h"
#include "driver/exit_status.h"
#include "driver/run_log.h"
#include "register/data_file.h"
#include "register/node_state.h"

namespace nw {

namespace {

// The point number of text: digits only, 1 to kMaxPointNumber; 0 otherwise.
int32_t pointNumberOf(const char* text) {
  DecimalNumber number =
      readDecimal(text, nullptr, NumberOverflow::kSaturate, NumberForm::kDigitsOnly);
  bool whole = number.hasDigits && *number.next == '\0';
  return whole && number.value <= kMaxPointNumber ? number.value : 0;
}

// The point and the day that seen's operands name; false when they name none,
// the failure reported.
bool readOperands(char** operands, int32_t* point, DayNumber* day) {
  const char* pointText = operands[0];
  const char* dayText = operands[1];
  *point = pointNumberOf(pointText);
  if (*point == 0) {
    reportFailure("Bad point number %s: give 1 to 32767\n", pointText);
    return false;
  }
  DayNumber today = DayNumber::today();
  *day = today;
  if (dayText && (!parseDateText(dayText, day->n) || day->n > today.n)) {
    reportFailure("Bad date %s: give YYYY-MM-DD, not after today\n", dayText);
    return false;
  }
  return true;
}

}  // namespace

bool judgeSeenOperands(char** operands) {
  int32_t point;
  DayNumber day;
  return readOperands(operands, &point, &day);
}

int runSeen(RunState& run, char** operands) {
  int32_t point;
  DayNumber day;
  // Judged before the start already: a day not after today then is none
  // after today now.
  if (!readOperands(operands, &point, &day)) return kExitFailure;
  const DosStr& dataName = run.files.data;
  const std::vector<int16_t>& records = run.records;
  PointEntry* entry = run.node.points.findPoint(point);
  if (!entry) {
    reportFailure("Point %d is not in the config\n", static_cast<int>(point));
    return kExitFailure;
  }
  char before[11] = "none";
  if (std::find(records.begin(), records.end(), entry->number) != records.end())
    formatDateText(entry->lastSeen.n, before);
  entry->lastSeen = day;
  Outcome stored = writeDat(dataName, run.node.points);
  if (!stored.done) {
    reportUnwrittenData(dataName, stored);
    return kExitFailure;
  }
  char after[11];
  formatDateText(day.n, after);
  reportNote(kLogDone, "point %d seen on %s (was %s), stored in %s\n", static_cast<int>(point),
             after, before, dataName.c_str());
  return kExitOk;
}

}  // namespace nw
