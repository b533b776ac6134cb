// What send remembers of the points between runs, beside the register: the
// reminders it sent, each for one silence of a point, and the points of the
// segment it sent last, for the SysOp's summary of who came and went.
//
// It lies in a small file of its own beside the data file (NAME.mem), so
// that the data file keeps the layout other tools read. The file is replaced
// whole in one step, under the register's lock. Losing it costs at most one
// repeated reminder and one summary that cannot say who left, never the
// register; a line that cannot be read is passed over as if it were lost.
//
// Layout: text, one item a line, LF line ends:
//   nodeward point memory 1
//   sent N N ...                   the points of the segment sent last
//   reminded N YYYY-MM-DD YYYY-MM-DD
//                                  point N was reminded, in the silence
//                                  after its letter of the first day, on
//                                  the second day
//   copied N                       the number of the last copy's name
//   attached COPY LETTER           a copy of the segment under a name of its
//                                  own (SPLNAME EACH), attached by the letter
//                                  LETTER (the rest of the line)
// The "sent" line is absent until a segment has been sent with the memory.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "register/point_table.h"

namespace nw {

struct PointReminder {
  int16_t point = 0;
  int32_t lastSeen = 0;  // the day of the letter that the silence began after
  int32_t sentOn = 0;    // the day the reminder went
};

class PointMemory {
 public:
  // The points of the segment sent last, once known.
  bool knowsSentSegment() const { return knowsSentSegment_; }
  bool wasSent(int32_t point) const;
  void rememberSentSegment(const std::bitset<kMaxPointNumber + 1>& points);
  const std::bitset<kMaxPointNumber + 1>& sentPoints() const { return sentPoints_; }

  // The reminder of point, or null when none is remembered.
  const PointReminder* reminderOf(int32_t point) const;
  // True when point was reminded in the silence after its letter of day
  // lastSeen: a point that wrote since has begun another silence.
  bool remindedIn(int32_t point, int32_t lastSeen) const;
  // Remembers a reminder, in place of the point's earlier one.
  void rememberReminder(const PointReminder& reminder);
  // The reminders, by point number.
  const std::vector<PointReminder>& reminders() const { return reminders_; }

  // The copies of the segment that letters attach (SPLNAME EACH), each
  // removed once its letter has gone.
  struct SentCopy {
    std::string copy;
    std::string letter;
  };
  const std::vector<SentCopy>& copies() const { return copies_; }
  void rememberCopy(const SentCopy& copy) { copies_.push_back(copy); }
  void forgetCopy(const std::string& copy);
  // The number in the name of the last copy made, -1 when none is known.
  int lastCopyNumber() const { return lastCopyNumber_; }
  void rememberCopyNumber(int number) { lastCopyNumber_ = number; }

  // The file's text, and back: readText passes over a line it cannot read
  // and starts from nothing when the first line is not the file's own.
  std::string text() const;
  void readText(const char* bytes, size_t size);

 private:
  bool knowsSentSegment_ = false;
  std::bitset<kMaxPointNumber + 1> sentPoints_;
  std::vector<PointReminder> reminders_;  // sorted by point, one a point
  std::vector<SentCopy> copies_;          // in the order they were sent
  int lastCopyNumber_ = -1;
};

// Reads the memory at path into memory (empty when the file does not exist,
// ENOENT then the reason; done otherwise, whatever lines it passed over).
// Not done, with the system's reason, when the file is there and cannot be
// read: the caller then goes on as if it were lost.
Outcome readPointMemory(const char* path, PointMemory& memory);

// Replaces the memory at path with memory in one step, not flushed to disk
// (what a power cut takes costs one repeated reminder at most); the old file
// as it was on failure, with the system's reason.
Outcome writePointMemory(const char* path, const PointMemory& memory);

}  // namespace nw
