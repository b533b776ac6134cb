#include "driver/create_command.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/report.h"
#include "driver/command_start.h"
#include "driver/exit_status.h"
#include "driver/run_log.h"
#include "platform/files.h"
#include "register/data_file.h"
#include "register/point_table.h"

namespace nw {

namespace {

// What the log says of the old data file when none could be read.
void noteNoOldFile(const DosStr& dataName, int error) {
  if (error != 0) {
    reportNote(kLogDetail, "no data file read from %s: %s\n", dataName.c_str(), reasonText(error));
  } else {
    reportNote(kLogDetail, "no data file read from %s: shorter than its head\n", dataName.c_str());
  }
}

}  // namespace

int runCreate(RunState& run, char**) {
  const DosStr& dataName = run.files.data;
  // A missing old data file is normal here: the points then keep the day
  // the configuration gave them.
  if (!run.dataRead.done) noteNoOldFile(dataName, run.dataRead.error);
  const PointRegister& points = run.node.points;
  // The points that the new file gains and loses against the old one, by
  // each 16-bit number: a register of thousands is compared in one pass.
  RecordNumberSet wasStored;
  for (int16_t number : run.records)
    wasStored.add(number);
  std::vector<int> added;
  for (int32_t i = 0; i < points.count(); ++i) {
    int16_t number = points[i]->number;
    if (!wasStored.has(number)) added.push_back(number);
  }
  std::vector<int> dropped;
  for (int16_t number : run.records) {
    if (points.findPoint(number) || !wasStored.has(number)) continue;
    wasStored.remove(number);  // once for a number stored twice
    dropped.push_back(number);
  }
  Outcome written = writeDat(dataName, points);
  if (!written.done) {
    reportUnwrittenData(dataName, written);
    return kExitFailure;
  }
  reportNote(kLogDone, "wrote %s: %d points, %d added, %d dropped\n", dataName.c_str(),
             static_cast<int>(points.count()), static_cast<int>(added.size()),
             static_cast<int>(dropped.size()));
  notePointNumbers("added points", added);
  notePointNumbers("dropped points", dropped);
  return kExitOk;
}

}  // namespace nw
