#include "driver/send_command.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/day_number.h"
#include "base/report.h"
#include "driver/command_start.h"
#include "driver/exit_status.h"
#include "driver/netmail_report.h"
#include "driver/run_log.h"
#include "driver/segment_filter.h"
#include "netmail/address.h"
#include "netmail/attributes.h"
#include "netmail/msg_writer.h"
#include "netmail/netmail_message.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "register/data_file.h"
#include "register/node_state.h"

namespace nw {

namespace {

// The most of the segment that the copy notice carries as its text.
constexpr size_t kSegmentTextSize = 64000;
// The longest path that the subject of a file-attach letter can name.
constexpr size_t kMaxAttachPath = 71;

constexpr uint16_t kNoticeAttribute = kAttrPrivate | kAttrLocal;

int fail(const char* format, const char* value, int error = 0)
    __attribute__((format(printf, 1, 0)));

// Reports a failure of the command, with the system's reason for the log when
// error is not 0; its exit status.
int fail(const char* format, const char* value, int error) {
  reportSystemFailure(error, format, value);
  return kExitFailure;
}

// A notice from the robot to the SysOp at the node itself.
NetmailMessage notice(const Settings& settings, const char* subject, const char* body) {
  NetmailMessage message;
  setMsgText(message.toName, settings.sysOpName.c_str());
  message.toAddress = settings.ownAddress;
  setMsgText(message.fromName, kRobotName);
  message.fromAddress = settings.ownAddress;
  setMsgText(message.subject, subject);
  message.attribute = kNoticeAttribute;
  setMsgText(message.pid, kRobotPid);
  message.hasPid = true;
  message.body = body;
  return message;
}

// Writes a notice, logged as `what`; false after its failure has been
// reported. With deferredSyncs, its directory is flushed by
// deferredSyncs.flush().
bool writeNotice(RunState& run, const char* subject, const char* body, const char* what,
                 DirectorySyncs* deferredSyncs = nullptr) {
  const Settings& settings = run.node.settings;
  std::string path;
  Outcome written = run.netmail.write(settings.netmailDir.text, notice(settings, subject, body),
                                      openStream, path, nullptr, nullptr, deferredSyncs);
  if (!written.done) {
    reportUnwritten(written, settings.netmailDir);
    return false;
  }
  reportNote(kLogDone, "%s written: %s\n", what, path.c_str());
  return true;
}

// Writes the failure notice; the failure that led to it has been reported
// already, so its own result adds nothing.
void writeFailureNotice(RunState& run) {
  const Settings& settings = run.node.settings;
  std::string path;
  Outcome written = run.netmail.write(
      settings.netmailDir.text,
      notice(settings, "Pointlist not sended", "See subj! :( Check config!\r"), openStream, path);
  if (written.done) reportNote(kLogDone, "failure notice to the SysOp written: %s\n", path.c_str());
}

// A directory of the flushes (which only POSIX keeps) as the SysOp names
// it: without the separator that ends it ("." for the working directory).
std::string shownDir(std::string dir) {
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool hasText(const Str& value) {
  return value.text && value.text[0] != '\0';
}

// Reads the first kSegmentTextSize bytes of the segment just written back,
// as a C string in segmentText (which has room for them and the terminator).
// False when it cannot be read, errno then holding the reason.
bool readSegmentText(FILE* segment, char* segmentText) {
  errno = 0;
  if (std::fseek(segment, 0, SEEK_SET) != 0) return false;
  size_t got = std::fread(segmentText, 1, kSegmentTextSize, segment);
  segmentText[got] = '\0';
  return std::ferror(segment) == 0;
}

// The register's judgement for the log: which configured points the segment
// lists and which it leaves out.
void notePoints(const NodeState& node, int32_t today) {
  std::vector<int> listed;
  std::vector<int> leftOut;
  for (int32_t i = 0; i < node.points.count(); ++i) {
    int number = node.points[i]->number;
    bool kept = isListedPoint(node.points, number, today, node.settings.activeDays);
    (kept ? listed : leftOut).push_back(number);
  }
  reportNote(kLogDetail, "%d points listed, %d left out\n", static_cast<int>(listed.size()),
             static_cast<int>(leftOut.size()));
  notePointNumbers("listed points", listed);
  notePointNumbers("left out points", leftOut);
}

// The new segment goes in place of the one at SPL just before the letter
// that attaches it is published, and never otherwise: the file there is the
// one that the letters still waiting for the tosser or the mailer attach.
struct SegmentMove {
  FileReplacement* segment;
  DirectorySyncs* deferredSyncs;
  bool failed = false;
  int error = 0;
};

bool putSegmentInPlace(void* context) {
  SegmentMove& move = *static_cast<SegmentMove*>(context);
  errno = 0;
  move.failed = !move.segment->commit(move.deferredSyncs);
  move.error = errno;
  return !move.failed;
}

// Sends the segment that has changed: the file-attach letter to the
// coordinator, the copy to the SysOp, the new CRC into the data file. The CRC
// is stored only once the letter and the segment it attaches are on disk:
// each file is flushed as it is written, and the directories that got their
// names (the segment's, the netmail directory) once each, after the last.
int sendSegment(RunState& run, const DosStr& dataName, FileReplacement& segment,
                const char* segmentPath, const char* segmentText, uint32_t crc) {
  const Settings& settings = run.node.settings;
  DirectorySyncs names;
  // The tosser opens the attached file from its own working directory and
  // reads a blank in the subject as the gap between two files, so the
  // subject holds the absolute path, and a path it cannot hold whole is not
  // sent at all.
  std::string subject = absolutePath(segmentPath);
  bool nameable = subject.size() <= kMaxAttachPath;
  for (char c : subject) {
    if (isBlank(c)) nameable = false;
  }
  Outcome written = Outcome::failure(0);  // until the letter is written
  std::string letterPath;
  if (!nameable) {
    reportFailure("Can not attach \"SPL\" file %s: over 71 characters or a blank in the path\n",
                  subject.c_str());
  } else {
    NetmailMessage letter;
    setMsgText(letter.toName, settings.coordName.c_str());
    letter.toAddress = settings.coordAddress;
    setMsgText(letter.fromName, settings.sysOpName.c_str());
    letter.fromAddress = settings.ownAddress;
    setMsgText(letter.subject, subject.c_str());
    parseAttributes(settings.attrLetters.text, letter.attribute, letter.flags);
    letter.attribute |= kAttrFileAttached;
    setMsgText(letter.pid, kRobotPid);
    letter.hasPid = true;
    // One line of text: a tosser that deletes netmail without text on
    // tossing keeps the letter, and the coordinator sees what it carries.
    std::string body =
        std::string("Pointlist segment of ") + formatAddress(settings.ownAddress) + "\r";
    letter.body = body.c_str();
    SegmentMove move{&segment, &names};
    written = run.netmail.write(settings.netmailDir.text, letter, openStream, letterPath,
                                putSegmentInPlace, &move, &names);
    if (move.failed) {
      reportSystemFailure(move.error, "Can not create \"SPL\" file %s\n", segmentPath);
    } else if (!written.done) {
      reportUnwritten(written, settings.netmailDir);
    } else {
      reportNote(kLogDone, "segment %s sent to %s \"%s\": letter %s\n", subject.c_str(),
                 formatAddress(settings.coordAddress).c_str(), settings.coordName.c_str(),
                 letterPath.c_str());
    }
  }
  if (!written.done) {
    // The segment at SPL stays the one last attached (unless the letter
    // failed only after the new one had taken its place; the stored CRC
    // stays old all the same, so the next run sends again).
    writeFailureNotice(run);
    return kExitFailure;
  }
  // The letter attaches the segment file: it stays for the tosser.
  int status = writeNotice(run, "Pointlist", segmentText, "copy to the SysOp", &names)
                   ? kExitOk
                   : kExitFailure;
  if (!names.flush()) {
    // The letter or the segment it attaches may be lost with the power: the
    // old CRC stays, so the next run sends again.
    reportSystemFailure(errno, "Can not flush directory %s\n", shownDir(names.failedDir()).c_str());
    return kExitFailure;
  }
  Outcome stored = storeSentListCrc(dataName.text, crc);
  if (!stored.done) {
    // The old CRC stays, so the next run sends the segment again.
    reportFileFailure(stored.error, "Can not store checksum in DAT file %s\n", dataName.c_str());
    status = kExitFailure;
  } else {
    reportNote(kLogDone, "checksum %08lX stored in %s\n", static_cast<unsigned long>(crc),
               dataName.c_str());
  }
  return status;
}

// Reports a scan of the point list that was not done; the exit status.
int reportUnscanned(const ListScan& scan, const Outcome& scanned, const Settings& settings) {
  switch (scan.fault) {
    case ListScan::kListUnread:
      return fail("Can not read \"PL\" file %s\n", settings.pointListPath.text, scanned.error);
    case ListScan::kSegmentUnwritten:
      return fail("Can not create \"SPL\" file %s\n", settings.segmentListPath.text, scanned.error);
    case ListScan::kNoMemory:
    case ListScan::kNoFault:
      break;
  }
  reportFailure("Not enough memory\n");
  return kExitFailure;
}

int filterAndSend(RunState& run, const DosStr& dataName, char* segmentText, bool always) {
  const Settings& settings = run.node.settings;
  const PointRegister& points = run.node.points;
  const char* listPath = settings.pointListPath.text;
  const char* segmentPath = settings.segmentListPath.text;
  if (!hasText(settings.pointListPath)) {
    return fail("Can not open \"PL\" file %s\n", "(not set in config)");
  }
  errno = 0;
  FILE* pointList = openStream(listPath, "rt");
  if (!pointList) {
    reportFileFailure(errno, "Can not open \"PL\" file %s\n", listPath);
    return kExitFailure;
  }
  if (!hasText(settings.segmentListPath)) {
    std::fclose(pointList);
    return fail("Can not create \"SPL\" file %s\n", "(not set in config)");
  }
  // The new segment is written beside the file at SPL, which stays as it is
  // unless the new one is sent.
  errno = 0;
  FileReplacement replacement(segmentPath);
  FILE* segment = replacement.stream();
  if (!segment) {
    int error = errno;
    std::fclose(pointList);
    reportFileFailure(error, "Can not create \"SPL\" file %s\n", segmentPath);
    return kExitFailure;
  }
  // The filter reads and writes blocks far larger than a stream's own
  // buffer, which would only split each of them into several calls.
  std::setvbuf(pointList, nullptr, _IONBF, 0);
  std::setvbuf(segment, nullptr, _IONBF, 0);
  DayNumber today = DayNumber::today();
  // The CRC covers the whole segment. It is taken over the bytes as they are
  // written: the write is checked to the end, so they are the file's bytes.
  ListScan scan;
  Outcome scanned = scanPointList(points, {today.n, settings.activeDays}, pointList, segment,
                                  ListLineWatch(), scan);
  std::fclose(pointList);
  // A segment cut short by a read error of the list, or by a full disk, is
  // never sent, nor its checksum stored.
  if (scanned.done && std::fflush(segment) != 0) {
    scanned = Outcome::failure(errno);
    scan.fault = ListScan::kSegmentUnwritten;
  }
  if (!scanned.done) return reportUnscanned(scan, scanned, settings);
  uint32_t crc = scan.crc;
  reportNote(kLogDetail, "read %lu lines of %s, kept %lu in %s\n",
             static_cast<unsigned long>(scan.counts.read), listPath,
             static_cast<unsigned long>(scan.counts.kept), segmentPath);
  notePoints(run.node, today.n);

  if (!readSegmentText(segment, segmentText))
    return fail("Can not read \"SPL\" file %s\n", segmentPath, errno);
  reportNote(kLogDetail, "checksum %08lX, stored %08lX\n", static_cast<unsigned long>(crc),
             static_cast<unsigned long>(points.sentListCrc));
  if (crc == points.sentListCrc && !always) {
    reportNote(kLogDone, "segment unchanged: no resend\n");
    return writeNotice(run, "Resend pointlist not needed", "See subj...\r", "notice to the SysOp")
               ? kExitOk
               : kExitFailure;
  }
  if (crc == points.sentListCrc) reportNote(kLogDetail, "segment unchanged: sent again as asked\n");
  return sendSegment(run, dataName, replacement, segmentPath, segmentText, crc);
}

int sendCommand(RunState& run, bool always) {
  char* segmentText = static_cast<char*>(std::malloc(kSegmentTextSize + 1));
  if (!segmentText) {
    reportFailure("Not enough memory\n");
    return kExitFailure;
  }
  int status = filterAndSend(run, run.files.data, segmentText, always);
  std::free(segmentText);
  return status;
}

}  // namespace

int runSend(RunState& run, char**) {
  return sendCommand(run, false);
}

int runResend(RunState& run, char**) {
  return sendCommand(run, true);
}

}  // namespace nw
