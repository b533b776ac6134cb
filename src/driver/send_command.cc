#include "driver/send_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/day_number.h"
#include "base/report.h"
#include "driver/command_start.h"
#include "driver/exit_status.h"
#include "driver/netmail_report.h"
#include "driver/old_messages.h"
#include "driver/run_log.h"
#include "driver/segment_filter.h"
#include "driver/segment_findings.h"
#include "driver/send_points.h"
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
// The findings of the segment check that the log and the notices show; the
// rest are counted, so that thousands of them flood neither.
constexpr size_t kShownFindings = 20;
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
// reported.
bool writeNotice(RunState& run, const char* subject, const char* body, const char* what) {
  const Settings& settings = run.node.settings;
  std::string path;
  Outcome written = run.netmail.write(settings.netmailDir.text, notice(settings, subject, body),
                                      openStream, path);
  if (!written.done) {
    reportUnwritten(written, settings.netmailDir);
    return false;
  }
  reportNote(kLogDone, "%s written: %s\n", what, path.c_str());
  return true;
}

// Writes the failure notice, its text after head; the failure that led to
// it has been reported already, so its own result adds nothing.
void writeFailureNotice(RunState& run, const std::string& head = std::string()) {
  const Settings& settings = run.node.settings;
  std::string path;
  std::string body = head + "See subj! :( Check config!\r";
  Outcome written =
      run.netmail.write(settings.netmailDir.text,
                        notice(settings, "Pointlist not sended", body.c_str()), openStream, path);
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

// Room kept in front of the segment's text for the head of the copy notice,
// which is then put before it in place.
constexpr size_t kCopyHeadRoom = 8192;

// Reads the first kSegmentTextSize bytes of the segment just written back
// into text, up to the first NUL, in room for the copy's head as well.
// False when it cannot be read, errno then holding the reason.
bool readSegmentText(FILE* segment, std::string& text) {
  errno = 0;
  // The segment's length is where its writing ended.
  long written = std::ftell(segment);
  if (written < 0 || std::fseek(segment, 0, SEEK_SET) != 0) return false;
  size_t wanted = std::min(static_cast<size_t>(written), kSegmentTextSize);
  text.reserve(wanted + kCopyHeadRoom);
  text.resize(wanted);
  size_t got = std::fread(&text[0], 1, wanted, segment);
  text.resize(std::min(got, text.find('\0')));
  return std::ferror(segment) == 0;
}

// The register's judgement for the log: which configured points the segment
// lists and which it leaves out.
void notePoints(const NodeState& node, int32_t today) {
  if (!reportLogged()) return;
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

// The file-attach letter to the coordinator that carries the segment at
// subject (its absolute path); body holds its one line of text.
NetmailMessage attachLetter(const Settings& settings, const std::string& subject,
                            const std::string& body) {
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
  letter.body = body.c_str();
  return letter;
}

// Sends the segment that has changed: the file-attach letter to the
// coordinator, the copy to the SysOp, the new CRC into the data file, in
// this order on disk. Both messages are staged (written whole and flushed)
// first; then the new segment goes in place of the one at SPL, and only
// then do the letter and the copy get their numbers, the letter first: the
// file at SPL is the one that the letters still waiting for the tosser or
// the mailer attach, so it is replaced only when a letter that attaches
// the new one is sure to follow. The directories that got names (the
// segment's, the netmail directory) are flushed once each, after the last
// name, and the CRC is stored only after that flush.
// copyBody is the copy notice's text; stored tells whether the CRC went into
// the data file.
// With copyName (SPLNAME EACH), the letter attaches the new segment under
// that name of its own, given to it once it is at SPL; pointsOfSend keeps the
// copy and its letter.
int sendSegment(RunState& run, const DosStr& dataName, FileReplacement& segment,
                const char* segmentPath, const std::string& copyName, SendPoints& pointsOfSend,
                const char* copyBody, uint32_t crc, bool& stored) {
  stored = false;
  const Settings& settings = run.node.settings;
  const char* netmailDir = settings.netmailDir.text;
  DirectorySyncs names;
  // The tosser opens the attached file from its own working directory and
  // reads a blank in the subject as the gap between two files, so the
  // subject holds the absolute path, and a path it cannot hold whole is not
  // sent at all.
  std::string subject = absolutePath(copyName.empty() ? segmentPath : copyName.c_str());
  bool nameable = subject.size() <= kMaxAttachPath;
  for (char c : subject) {
    if (isBlank(c)) nameable = false;
  }
  if (!nameable) {
    reportFailure("Can not attach \"SPL\" file %s: over 71 characters or a blank in the path\n",
                  subject.c_str());
    writeFailureNotice(run);
    return kExitFailure;
  }
  // One line of text: a tosser that deletes netmail without text on
  // tossing keeps the letter, and the coordinator sees what it carries.
  std::string body =
      std::string("Pointlist segment of ") + formatAddress(settings.ownAddress) + "\r";
  StagedMessage letter;
  Outcome letterStaged =
      run.netmail.stage(netmailDir, attachLetter(settings, subject, body), openStream, letter);
  if (!letterStaged.done) {
    // The segment at SPL stays the one last attached.
    reportUnwritten(letterStaged, settings.netmailDir);
    writeFailureNotice(run);
    return kExitFailure;
  }
  // A copy that cannot be staged does not stop the send: its failure is
  // reported once the letter is out, and the run ends with a failure.
  StagedMessage copy;
  Outcome copyStaged =
      run.netmail.stage(netmailDir, notice(settings, "Pointlist", copyBody), openStream, copy);

  errno = 0;
  if (!segment.commit(&names)) {
    // The segment at SPL stays the one last attached, and the staged
    // messages go before the failure notice is written.
    reportSystemFailure(errno, "Can not create \"SPL\" file %s\n", segmentPath);
    letter.drop();
    copy.drop();
    writeFailureNotice(run);
    return kExitFailure;
  }
  if (!copyName.empty() && !addFileName(segmentPath, copyName.c_str(), &names)) {
    // The new segment is at SPL already, but the stored CRC stays old, so
    // the next run sends again.
    reportSystemFailure(errno, "Can not create \"SPL\" file %s\n", copyName.c_str());
    letter.drop();
    copy.drop();
    writeFailureNotice(run);
    return kExitFailure;
  }
  std::string letterPath;
  Outcome published = run.netmail.publish(letter, letterPath, &names);
  if (!published.done) {
    // The new segment is at SPL already, but the stored CRC stays old, so
    // the next run sends again.
    reportUnwritten(published, settings.netmailDir);
    copy.drop();
    writeFailureNotice(run);
    return kExitFailure;
  }
  reportNote(kLogDone, "segment %s sent to %s \"%s\": letter %s\n", subject.c_str(),
             formatAddress(settings.coordAddress).c_str(), settings.coordName.c_str(),
             letterPath.c_str());
  if (!copyName.empty()) pointsOfSend.rememberCopy(copyName, letterPath);
  // The letter attaches the segment file: it stays for the tosser.
  std::string copyPath;
  Outcome copyWritten = copyStaged.done ? run.netmail.publish(copy, copyPath, &names) : copyStaged;
  int status = kExitOk;
  if (!copyWritten.done) {
    reportUnwritten(copyWritten, settings.netmailDir);
    status = kExitFailure;
  } else {
    reportNote(kLogDone, "copy to the SysOp written: %s\n", copyPath.c_str());
  }
  if (!names.flush()) {
    // The letter or the segment it attaches may be lost with the power: the
    // old CRC stays, so the next run sends again.
    reportSystemFailure(errno, "Can not flush directory %s\n", shownDir(names.failedDir()).c_str());
    return kExitFailure;
  }
  Outcome checksumStored = storeSentListCrc(dataName.text, crc);
  if (!checksumStored.done) {
    // The old CRC stays, so the next run sends the segment again.
    reportFileFailure(checksumStored.error, "Can not store checksum in DAT file %s\n",
                      dataName.c_str());
    status = kExitFailure;
  } else {
    stored = true;
    reportNote(kLogDone, "checksum %08lX stored in %s\n", static_cast<unsigned long>(crc),
               dataName.c_str());
  }
  return status;
}

// The log's account of the check of the segment's lines.
void noteFindings(const SegmentFindings& findings) {
  if (findings.count() == 0) {
    reportNote(kLogDetail, "segment check: no findings\n");
    return;
  }
  reportNote(kLogDetail, "segment check: %lld findings, %lld lines would be dropped\n",
             static_cast<long long>(findings.count()),
             static_cast<long long>(findings.fatalLines()));
  for (const std::string& line : findings.shown())
    reportNote(kLogDetail, "%s\n", line.c_str());
  if (findings.notShown() > 0)
    reportNote(kLogDetail, "and %lld more findings\n", static_cast<long long>(findings.notShown()));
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

int filterAndSend(RunState& run, const DosStr& dataName, bool always) {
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
  SendPoints pointsOfSend(run, today.n);
  pointsOfSend.removeGoneCopies();
  if (settings.keepDays > 0) {
    OldMessages old = removeOldMessages(settings, settings.keepDays, today.n);
    if (old.removed > 0 || old.failed > 0)
      reportNote(kLogDetail, "KEEP %d: %d sent messages deleted, %d could not be\n",
                 static_cast<int>(settings.keepDays), old.removed, old.failed);
  }
  ListLineWatch pointsWatch;
  pointsWatch.context = &pointsOfSend;
  pointsWatch.keptLine = [](const ListLine& line, void* context) {
    static_cast<SendPoints*>(context)->seeLine(line);
  };
  SegmentFindings findings(run.node, kShownFindings);
  ListLineWatch watch = findings.watch(&pointsWatch);
  // The CRC covers the whole segment. It is taken over the bytes as they are
  // written: the write is checked to the end, so they are the file's bytes.
  ListScan scan;
  Outcome scanned =
      scanPointList(points, {today.n, settings.activeDays}, pointList, segment, watch, scan);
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

  // Read only now, into room that lies where the scan's buffers lay, in pages
  // the run has touched already.
  std::string segmentText;
  if (!readSegmentText(segment, segmentText))
    return fail("Can not read \"SPL\" file %s\n", segmentPath, errno);
  reportNote(kLogDetail, "checksum %08lX, stored %08lX\n", static_cast<unsigned long>(crc),
             static_cast<unsigned long>(points.sentListCrc));
  noteFindings(findings);
  // The reminders go whether the segment goes or not; the SysOp's notice
  // begins with who came and went, and who was reminded, then with what the
  // check of the lines found.
  int status = pointsOfSend.sendReminders(run) ? kExitOk : kExitFailure;
  std::string head = pointsOfSend.summary(scan.listedPoints) + findings.text("\r");
  pointsOfSend.noteSummary(scan.listedPoints);
  bool unchanged = crc == points.sentListCrc;
  bool sent = false;
  // With STRICT ON, a segment that would lose lines at the coordinator's is
  // not sent at all: the file at SPL and the stored checksum stay. One that
  // would not be sent anyway (unchanged) is not refused either.
  bool wouldSend = !unchanged || always;
  if (wouldSend && findings.fatalLines() > 0 && settings.refuseDroppedLines) {
    for (const std::string& line : findings.shown())
      printShown("%s\n", line.c_str());
    if (findings.notShown() > 0)
      std::printf("and %lld more findings\n", static_cast<long long>(findings.notShown()));
    reportFailure("Segment refused: %lld lines would be dropped by the coordinator (STRICT ON)\n",
                  static_cast<long long>(findings.fatalLines()));
    writeFailureNotice(run, head);
    pointsOfSend.remember(false, false, scan.listedPoints);
    return kExitFailure;
  }
  if (unchanged && !always) {
    reportNote(kLogDone, "segment unchanged: no resend\n");
    std::string body = head + "See subj...\r";
    if (!writeNotice(run, "Resend pointlist not needed", body.c_str(), "notice to the SysOp"))
      status = kExitFailure;
  } else {
    if (unchanged) reportNote(kLogDetail, "segment unchanged: sent again as asked\n");
    // The copy's text stays within its kSegmentTextSize bytes: the segment's
    // text is cut to leave the head its room.
    std::string& copyBody = segmentText;
    copyBody.resize(
        std::min(copyBody.size(), kSegmentTextSize - std::min(head.size(), kSegmentTextSize)));
    copyBody.insert(0, head);
    std::string copyName;
    if (settings.attachEachName) {
      copyName = pointsOfSend.nextCopyName(segmentPath);
      if (copyName.empty()) {
        reportFailure("Can not create \"SPL\" file %s: every name of a copy is taken\n",
                      segmentPath);
        writeFailureNotice(run);
        return kExitFailure;
      }
    }
    if (sendSegment(run, dataName, replacement, segmentPath, copyName, pointsOfSend,
                    copyBody.c_str(), crc, sent) != kExitOk)
      status = kExitFailure;
  }
  if (!pointsOfSend.remember(sent, unchanged, scan.listedPoints)) status = kExitFailure;
  // Silent on success, as cron expects, but for lines the coordinator drops.
  if (findings.fatalLines() > 0)
    std::printf("%lld lines would be dropped by the coordinator: see the log\n",
                static_cast<long long>(findings.fatalLines()));
  return status;
}

int sendCommand(RunState& run, bool always) {
  return filterAndSend(run, run.files.data, always);
}

}  // namespace

int runSend(RunState& run, char**) {
  return sendCommand(run, false);
}

int runResend(RunState& run, char**) {
  return sendCommand(run, true);
}

}  // namespace nw
