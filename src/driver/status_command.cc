#include "driver/status_command.h"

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
#include "driver/segment_findings.h"
#include "netmail/address.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "register/data_file.h"
#include "register/node_state.h"
#include "register/point_memory.h"
#include "register/point_table.h"

namespace nw {

namespace {

// The findings of the segment check that status shows; the rest are counted.
constexpr size_t kShownFindings = 100;

// What the table of points shows of a configured point.
struct PointFacts {
  const PointEntry& entry;
  bool recorded;   // the data file holds a record of the point
  bool listed;     // the segment lists the point today
  bool inSegment;  // the segment holds a line of the point
  int32_t today;
  int32_t activeDays;
};

std::string pointCell(const PointFacts& point) {
  return std::to_string(point.entry.number);
}

std::string kindCell(const PointFacts& point) {
  return point.entry.alwaysListed ? "always" : "dated";
}

std::string lastLetterCell(const PointFacts& point) {
  return point.recorded ? dateText(point.entry.lastSeen.n) : "none";
}

std::string daysAgoCell(const PointFacts& point) {
  return point.recorded ? std::to_string(int64_t(point.today) - point.entry.lastSeen.n) : "-";
}

std::string nextSegmentCell(const PointFacts& point) {
  if (!point.listed) return "dropped";
  return point.inSegment ? "listed" : "absent";
}

std::string dropsOutCell(const PointFacts& point) {
  if (point.entry.alwaysListed) return "never";
  if (!point.listed) return "-";
  // The first day on which the point is too old to be listed.
  int64_t days = int64_t(point.entry.lastSeen.n) + point.activeDays + 1 - point.today;
  return days == 1 ? "tomorrow" : "in " + std::to_string(days) + " days";
}

// The columns of the table of points: the title, the width, whether the
// cells stand at the right of it, and what makes a point's cell. Two blanks
// part the columns; the last one is not padded, so that no line ends in
// blanks.
struct Column {
  const char* title;
  size_t width;
  bool right;
  std::string (*cell)(const PointFacts& point);
};
constexpr Column kColumns[] = {
    {"Point", 5, true, pointCell},
    {"Kind", 6, false, kindCell},
    {"Last letter", 11, false, lastLetterCell},
    {"Days ago", 8, true, daysAgoCell},
    {"Next segment", 12, false, nextSegmentCell},
    {"Drops out", 0, false, dropsOutCell},
};
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

// Prints one line of the table: the cell of each column, that cellOf gives.
template <typename CellOf>
void printRow(CellOf cellOf) {
  std::string line;
  for (size_t i = 0; i < kColumnCount; ++i) {
    const Column& column = kColumns[i];
    std::string cell = cellOf(column);
    size_t width = i + 1 < kColumnCount ? column.width : 0;
    size_t pad = cell.size() < width ? width - cell.size() : 0;
    if (i > 0) line += "  ";
    if (column.right) line.append(pad, ' ');
    line += cell;
    if (!column.right) line.append(pad, ' ');
  }
  std::printf("%s\n", line.c_str());
}

void printHead() {
  printRow([](const Column& column) { return std::string(column.title); });
}

// One line of the table for a configured point. A point that the data file
// lacks carries the day the configuration was read, as send would take it.
// inSegment: the segment holds a line of the point.
void showPoint(const NodeState& node, const PointEntry& entry, bool recorded, bool inSegment,
               int32_t today) {
  int32_t activeDays = node.settings.activeDays;
  bool listed = isListedPoint(node.points, entry.number, today, activeDays);
  PointFacts point{entry, recorded, listed, inSegment, today, activeDays};
  printRow([&point](const Column& column) { return column.cell(point); });
}

// The reminders that send sent in the points' present silences, a line
// each after the table, whose columns stay as scripts read them. What send
// remembers is read as it is: a memory that cannot be read tells nothing.
void showReminders(const NodeState& node, const DosStr& memoryName) {
  PointMemory memory;
  if (!readPointMemory(memoryName.text, memory).done) return;
  for (int32_t i = 0; i < node.points.count(); ++i) {
    const PointEntry* entry = node.points[i];
    if (!memory.remindedIn(entry->number, entry->lastSeen.n)) continue;
    std::printf("Point %d was reminded on %s that it drops out\n", entry->number,
                dateText(memory.reminderOf(entry->number)->sentOn).c_str());
  }
}

// The findings of the check of the segment's lines, after the register: a
// line that says there are none, or how many and the first of them.
void showFindings(const SegmentFindings& findings) {
  if (findings.count() == 0) {
    std::printf("Segment lines: no findings\n");
    return;
  }
  std::printf("Segment lines: %lld findings, %lld lines would be dropped by the coordinator\n",
              static_cast<long long>(findings.count()),
              static_cast<long long>(findings.fatalLines()));
  std::fputs(findings.text("\n").c_str(), stdout);
}

}  // namespace

int runStatus(RunState& run, char**) {
  // The point numbers of the data file's records, in file order.
  const std::vector<int16_t>& records = run.records;
  const Settings& settings = run.node.settings;
  const PointRegister& points = run.node.points;
  const char* listPath = settings.pointListPath.text;
  if (!listPath || !*listPath) {
    reportFailure("Can not open \"PL\" file %s\n", "(not set in config)");
    return kExitFailure;
  }
  FILE* pointList = openStream(listPath, "rt");
  if (!pointList) {
    reportFileFailure(errno, "Can not open \"PL\" file %s\n", listPath);
    return kExitFailure;
  }
  // The filter reads blocks far larger than the stream's own buffer.
  std::setvbuf(pointList, nullptr, _IONBF, 0);
  DayNumber today = DayNumber::today();
  // The segment as send would build it now, into no file: only its CRC.
  ListScan scan;
  SegmentFindings findings(run.node, kShownFindings);
  Outcome scanned = scanPointList(points, {today.n, settings.activeDays}, pointList, nullptr,
                                  findings.watch(), scan);
  std::fclose(pointList);
  if (!scanned.done) {
    if (scan.fault == ListScan::kListUnread) {
      reportSystemFailure(scanned.error, "Can not read \"PL\" file %s\n", listPath);
    } else {
      reportFailure("Not enough memory\n");
    }
    return kExitFailure;
  }
  uint32_t crc = scan.crc;
  const PointNumberSet& inSegment = scan.listedPoints;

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
  showReminders(run.node, run.files.memory);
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
  showFindings(findings);
  std::printf(
      "Segment checksum: stored %08" PRIX32 ", now %08" PRIX32 ", %s\n", points.sentListCrc, crc,
      crc == points.sentListCrc ? "unchanged: send needs no resend" : "changed: send sends it");
  return kExitOk;
}

}  // namespace nw
