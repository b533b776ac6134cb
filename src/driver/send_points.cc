/*
 * Carries what one send must know of the last across runs, in a PointMemory that is loaded on
 * construction and written back by remember. The due reminders are worked out from that memory,
 * and sendReminders turns them into letters and notes the written ones in sent_. Both summaries
 * are built from the memory and sent_, so they have to come before remember, which may replace the
 * points of the segment sent last. The copy methods change only the memory in hand, so their
 * changes too reach the disk through remember.
 */
#include "driver/send_points.h"

#include <cerrno>
#include <cstdio>

#include "base/report.h"
#include "driver/netmail_report.h"
#include "driver/run_log.h"
#include "netmail/attributes.h"
#include "netmail/msg_reader.h"
#include "netmail/msg_writer.h"
#include "platform/files.h"

namespace nw {

namespace {

// Whether a file of some kind has the name path (one that cannot be opened
// for another reason than its absence counts as there).
bool nameTaken(const std::string& path) {
  // Cleared so that an ENOENT left by an earlier call cannot make a failed open look like a free
  // name.
  errno = 0;
  FILE* file = openStream(path.c_str(), "rb");
  if (file) {
    std::fclose(file);
    return true;
  }
  return errno != ENOENT;
}

// Whether the letter at path has gone: deleted, or marked sent by the
// mailer that took it.
bool letterGone(const std::string& path, int16_t zone) {
  NetmailMessage letter;
  Outcome read = readNetmail(path.c_str(), openStream, zone, letter);
  // Only a missing file counts as gone. A letter that fails to read for another reason keeps its
  // copy, since it may still be waiting for the mailer.
  if (!read.done) return read.error == ENOENT;
  return (letter.attribute & kAttrSent) != 0;
}

PointMemory readMemory(const std::string& path) {
  PointMemory memory;
  if (path.empty()) return memory;
  Outcome read = readPointMemory(path.c_str(), memory);
  if (!read.done && read.error != ENOENT)
    reportNote(kLogDetail, "point memory %s not read, taken as lost: %s\n", path.c_str(),
               reasonText(read.error));
  return memory;
}

}  // namespace

// The members are initialised in the order the class declares them, and each step uses the one
// before: path_ feeds memory_, which feeds memoryText_ and due_. node_ is a reference, so run must
// outlive this object.
SendPoints::SendPoints(const RunState& run, int32_t today)
    : node_(run.node),
      path_(run.files.memory.c_str()),
      today_(today),
      memory_(readMemory(path_)),
      memoryText_(memory_.text()),
      due_(run.node, today, memory_) {}

bool SendPoints::sendReminders(RunState& run) {
  const Settings& settings = run.node.settings;
  bool allWritten = true;
  for (const DueReminders::Due& due : due_.due()) {
    std::string body;
    NetmailMessage letter = reminderLetter(settings, *due.entry, due.sysopName.c_str(), body);
    std::string path;
    Outcome written = run.netmail.write(settings.netmailDir.text, letter, openStream, path);
    if (!written.done) {
      reportUnwritten(written, settings.netmailDir);
      allWritten = false;
      continue;
    }
    // Reached only after a successful write, so a reminder that failed is not remembered as sent.
    // The lastSeen day ties the reminder to the point's present silence.
    sent_.push_back({due.entry->number, due.entry->lastSeen.n, today_});
    reportNote(kLogDone, "reminder to point %d written: %s\n", due.entry->number, path.c_str());
  }
  return allWritten;
}

std::string SendPoints::summary(const PointNumberSet& listedNow) const {
  return pointSummary(node_, memory_, listedNow, sent_, "\r");
}

void SendPoints::noteSummary(const PointNumberSet& listedNow) const {
  std::string lines = pointSummary(node_, memory_, listedNow, sent_, "\n");
  // Relies on every line ending in a newline: without one, find gives npos and end + 1 wraps to 0,
  // which would start over. For "a\nb\n", at goes 0, 2, 4 and stops.
  for (size_t at = 0; at < lines.size();) {
    size_t end = lines.find('\n', at);
    reportNote(kLogDone, "%s\n", lines.substr(at, end - at).c_str());
    at = end + 1;
  }
}

void SendPoints::removeGoneCopies() {
  // A copy of the list, because forgetCopy changes the memory while the loop runs.
  std::vector<PointMemory::SentCopy> copies = memory_.copies();
  for (const PointMemory::SentCopy& copy : copies) {
    if (!letterGone(copy.letter, node_.settings.ownAddress.zone)) continue;
    errno = 0;
    // A copy that is already missing is forgotten as well. Any other failure leaves it in the
    // memory, so a later call tries again.
    if (removeFile(copy.copy.c_str()) || errno == ENOENT) {
      reportNote(kLogDone, "copy %s of the segment removed: its letter has gone\n",
                 copy.copy.c_str());
      memory_.forgetCopy(copy.copy);
    } else {
      reportNote(kLogFailure, "Can not delete copy %s of the segment: %s\n", copy.copy.c_str(),
                 reasonText(errno));
    }
  }
}

std::string SendPoints::nextCopyName(const std::string& segmentPath) {
  // The name less its extension: after the last separator, up to its dot.
  size_t base = segmentPath.find_last_of("/\\:");
  base = base == std::string::npos ? 0 : base + 1;
  // Searched from base on, so that a dot in a directory name does not cut the path:
  // "out.d/seg.123" gives the stem "out.d/seg".
  size_t dot = segmentPath.find('.', base);
  std::string stem = segmentPath.substr(0, dot == std::string::npos ? segmentPath.size() : dot);
  // With no copy remembered the day number picks the start. The remainder below brings it into
  // range: day 12345 starts at .345, and after .999 comes .000.
  int first = memory_.lastCopyNumber() >= 0 ? memory_.lastCopyNumber() + 1 : today_;
  for (int i = 0; i < 1000; ++i) {
    int number = (first + i) % 1000;
    char extension[8];
    std::snprintf(extension, sizeof extension, ".%03d", number);
    std::string name = stem + extension;
    // The segment's own name is passed over even if no such file exists at this moment.
    if (name == segmentPath || nameTaken(name)) continue;
    copyNumber_ = number;
    return name;
  }
  return std::string();
}

// Needs a nextCopyName that returned a name before it, as that is what sets copyNumber_.
void SendPoints::rememberCopy(const std::string& copy, const std::string& letter) {
  memory_.rememberCopyNumber(copyNumber_);
  memory_.rememberCopy({copy, letter});
}

bool SendPoints::remember(bool segmentSent, bool segmentUnchanged,
                          const PointNumberSet& listedNow) {
  for (const PointReminder& reminder : sent_)
    memory_.rememberReminder(reminder);
  // A changed segment that was not sent leaves the old points in place, so the next summary still
  // compares with what the coordinator last got.
  if (segmentSent || (segmentUnchanged && !memory_.knowsSentSegment()))
    memory_.rememberSentSegment(listedNow);
  std::string text = memory_.text();
  if (path_.empty() || text == memoryText_) return true;
  Outcome written = writePointMemory(path_.c_str(), memory_);
  if (!written.done) {
    // Without the reminders of this run, the next one would send them again:
    // a failure. The points of the segment are only for the summary, which
    // then tells less once: the log says so.
    if (!sent_.empty()) {
      reportFileFailure(written.error, "Can not write point memory %s\n", path_.c_str());
      return false;
    }
    reportNote(kLogFailure, "Can not write point memory %s: %s\n", path_.c_str(),
               reasonText(written.error));
    return true;
  }
  // Makes a second call with nothing new skip the write.
  memoryText_ = text;
  return true;
}

}  // namespace nw
