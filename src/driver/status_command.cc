#include "driver/status_command.h"

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/day_number.h"
#include "base/report.h"
#include "driver/command_start.h"
#include "driver/exit_status.h"
#include "driver/segment_filter.h"
#include "netmail/address.h"
#include "platform/files.h"
#include "register/data_file.h"
#include "register/node_state.h"
#include "register/point_table.h"

namespace nw {

namespace {

int fail(const char* format, const char* value) __attribute__((format(printf, 1, 0)));

// Reports a failure of the command; its exit status.
int fail(const char* format, const char* value) {
  reportFailure(format, value);
  return kExitFailure;
}

std::string dateText(int32_t dayNumber) {
  CalendarDate date;
  if (!dateOfDayNumber(dayNumber, date)) return "invalid";
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

// The columns of the table of points: the title, the width, and whether the
// cells stand at the right of it. Two blanks part the columns; the last one
// is not padded, so that no line ends in blanks.
struct Column {
  const char* title;
  int width;
  bool right;
};
constexpr Column kColumns[] = {{"Point", 5, true},          {"Kind", 6, false},
                               {"Last letter", 11, false},  {"Days ago", 8, true},
                               {"Next segment", 12, false}, {"Drops out", 0, false}};
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];
using Row = std::array<std::string, kColumnCount>;

void printRow(const Row& cells) {
  std::string line;
  for (size_t i = 0; i < kColumnCount; ++i) {
    const Column& column = kColumns[i];
    size_t width = i + 1 < kColumnCount ? static_cast<size_t>(column.width) : 0;
    size_t pad = cells[i].size() < width ? width - cells[i].size() : 0;
    if (i > 0) line += "  ";
    if (column.right) line.append(pad, ' ');
    line += cells[i];
    if (!column.right) line.append(pad, ' ');
  }
  std::printf("%s\n", line.c_str());
}

void printHead() {
  Row titles;
  for (size_t i = 0; i < kColumnCount; ++i)
    titles[i] = kColumns[i].title;
  printRow(titles);
}

// One line of the table for a configured point. A point that the data file
// lacks carries the day the configuration was read, as send would take it.
// inSegment: the segment holds a line of the point.
void showPoint(const NodeState& node, const PointEntry& entry, bool recorded, bool inSegment,
               int32_t today) {
  int32_t activeDays = node.settings.activeDays;
  bool listed = isListedPoint(node.points, entry.number, today, activeDays);
  std::string dropsOut;
  if (entry.alwaysListed) {
    dropsOut = "never";
  } else if (!listed) {
    dropsOut = "-";
  } else {
    // The first day on which the point is too old to be listed.
    int64_t days = int64_t(entry.lastSeen.n) + activeDays + 1 - today;
    dropsOut = days == 1 ? "tomorrow" : "in " + std::to_string(days) + " days";
  }
  printRow({std::to_string(entry.number), entry.alwaysListed ? "always" : "dated",
            recorded ? dateText(entry.lastSeen.n) : "none",
            recorded ? std::to_string(int64_t(today) - entry.lastSeen.n) : "-",
            !listed     ? "dropped"
            : inSegment ? "listed"
                        : "absent",
            dropsOut});
}

}  // namespace

int runStatus(RunState& run) {
  DosStr dataName;
  Outcome dataRead;
  // The point numbers of the data file's records, in file order.
  std::vector<int16_t> records;
  if (!startCommand(run.selfPath.c_str(), run.node, dataName, &dataRead, &records))
    return kExitFailure;
  if (!dataRead.done) {
    reportUnreadData(dataName, dataRead);
    return kExitFailure;
  }
  const Settings& settings = run.node.settings;
  const PointRegister& points = run.node.points;
  const char* listPath = settings.pointListPath.text;
  if (!listPath || !*listPath) return fail("Can not open \"PL\" file %s\n", "(not set in config)");
  FILE* pointList = openStream(listPath, "rt");
  if (!pointList) {
    reportFileFailure(errno, "Can not open \"PL\" file %s\n", listPath);
    return kExitFailure;
  }
  // The filter reads blocks far larger than the stream's own buffer.
  std::setvbuf(pointList, nullptr, _IONBF, 0);
  DayNumber today = DayNumber::today();
  // The segment as send would build it now, into no file: only its CRC.
  uint32_t crc;
  PointNumberSet inSegment;
  bool filtered =
      filterPointList(points, pointList, nullptr, today.n, settings.activeDays, &crc, &inSegment);
  int readError = errno;
  bool readToEnd = std::ferror(pointList) == 0;
  std::fclose(pointList);
  if (!filtered) {
    reportFailure("Not enough memory\n");
    return kExitFailure;
  }
  if (!readToEnd) {
    reportSystemFailure(readError, "Can not read \"PL\" file %s\n", listPath);
    return kExitFailure;
  }

  std::printf("Node %s, %s, DAY %" PRId32 "\n", formatAddress(settings.ownAddress).c_str(),
              dateText(today.n).c_str(), settings.activeDays);
  printHead();
  RecordNumberSet recorded;
  for (int16_t number : records)
    recorded.add(number);
  for (int32_t i = 0; i < points.count(); ++i) {
    const PointEntry* entry = points[i];
    showPoint(run.node, *entry, recorded.has(entry->number),
              inSegment[static_cast<size_t>(entry->number)], today.n);
  }
  for (int32_t i = 0; i < points.count(); ++i) {
    int16_t number = points[i]->number;
    if (isListedPoint(points, number, today.n, settings.activeDays) &&
        !inSegment[static_cast<size_t>(number)])
      printShown("Point %d has no line in the point list %s: add one\n", number, listPath);
  }
  for (int32_t i = 0; i < points.count(); ++i) {
    if (!recorded.has(points[i]->number))
      std::printf("Point %d is not in the data file: run create\n", points[i]->number);
  }
  RecordNumberSet told;
  for (int16_t number : records) {
    if (points.findPoint(number) || told.has(number)) continue;
    told.add(number);
    std::printf("Point %d in the data file is not configured: run create\n", number);
  }
  std::printf(
      "Segment checksum: stored %08" PRIX32 ", now %08" PRIX32 ", %s\n", points.sentListCrc, crc,
      crc == points.sentListCrc ? "unchanged: send needs no resend" : "changed: send sends it");
  return kExitOk;
}

}  // namespace nw
