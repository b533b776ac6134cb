// What send does for the points beside the segment: it reminds the points
// about to drop out of it, tells the SysOp who came and went since the
// segment sent last, and remembers both for the next send (NAME.mem beside
// the data file, register/point_memory.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/str.h"
#include "driver/point_notices.h"
#include "driver/run_state.h"
#include "driver/segment_filter.h"
#include "register/point_memory.h"

namespace nw {

class SendPoints {
 public:
  // Reads what the last sends remembered (a memory that cannot be read is
  // taken as lost, and logged so) and finds the points due a reminder.
  SendPoints(const RunState& run, int32_t today);

  // For the scan of the point list: takes the SysOp names of the due points.
  void seeLine(const ListLine& line) { due_.seeLine(line); }

  // Writes the due reminders into the netmail directory; false when one
  // could not be written (reported: it stays due for the next send).
  bool sendReminders(RunState& run);

  // The summary that heads the SysOp's notices, each line ended by CR, given
  // the points the segment lists now (empty when there is nothing to tell);
  // the log gets the same lines.
  std::string summary(const PointNumberSet& listedNow) const;
  void noteSummary(const PointNumberSet& listedNow) const;

  // SPLNAME EACH. Removes the copies of the segment whose letters have gone
  // from the netmail directory (or were sent), so that none piles up.
  void removeGoneCopies();
  // The name of this send's copy of the segment at segmentPath: its
  // directory and base name with an extension of three digits that follows
  // the last copy's (000 to 999 round), passing over names that are taken.
  // Empty when all are taken.
  std::string nextCopyName(const std::string& segmentPath);
  // Remembers the copy made under that name, and the letter that attaches it.
  void rememberCopy(const std::string& copy, const std::string& letter);

  // Remembers the reminders sent and, when the segment went (or when none
  // was remembered yet and the one sent last is the one now), the points it
  // lists. The file is written only when it changes. False when it cannot be
  // written with reminders of this run in it (reported); without them, the
  // log alone says so.
  bool remember(bool segmentSent, bool segmentUnchanged, const PointNumberSet& listedNow);

 private:
  const NodeState& node_;
  std::string path_;
  int32_t today_;
  PointMemory memory_;
  std::string memoryText_;  // as read, to tell whether it changed
  DueReminders due_;
  std::vector<PointReminder> sent_;  // the reminders of this run
  int copyNumber_ = -1;              // the number of this run's copy
};

}  // namespace nw
