#include "driver/check_command.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/day_number.h"
#include "base/error_signal.h"
#include "base/report.h"
#include "driver/command_start.h"
#include "driver/exit_status.h"
#include "driver/netmail_report.h"
#include "driver/run_log.h"
#include "driver/usage.h"
#include "netmail/address.h"
#include "netmail/attributes.h"
#include "netmail/msg_reader.h"
#include "netmail/msg_writer.h"
#include "netmail/netmail_message.h"
#include "platform/deletable.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "register/data_file.h"
#include "register/node_state.h"
#include "register/notice_memory.h"

namespace nw {

namespace {

constexpr uint16_t kAnswerAttribute = kAttrPrivate | kAttrKillSent | kAttrLocal;

// Every answer body is shorter than this.
constexpr size_t kBodyRoom = 200;

bool fromOwnNode(const FtnAddress& sender, const FtnAddress& own) {
  return sender.zone == own.zone && sender.net == own.net && sender.node == own.node;
}

// Whether the PID value names this program, alone or before a blank.
bool writtenByRobot(const NetmailMessage& letter) {
  size_t length = std::strlen(kRobotPid);
  return letter.hasPid && std::strncmp(letter.pid, kRobotPid, length) == 0 &&
         (letter.pid[length] == '\0' || letter.pid[length] == ' ');
}

// Why the letter gets no answer, or null for one that does. A letter of a
// robot like this one (its answers and notices, here or on another node) or
// of the node itself (every answer comes from there) is never answered: the
// answer would be such a letter too, and two robots would answer each other
// for ever.
const char* unanswerable(const NetmailMessage& letter, const FtnAddress& own) {
  if (writtenByRobot(letter))
    return "written by a robot (PID RollKeeper): robots never answer robots";
  if (fromOwnNode(letter.fromAddress, own) && letter.fromAddress.point == 0)
    return "from the node itself (point 0), not from a point";
  return nullptr;
}

// The received subject as the body shows it: a byte below 0x20 becomes '?',
// so that the sender's text cannot start a line or a kludge in the answer.
void showSubject(const char* subject, char* shown, size_t room) {
  size_t i = 0;
  for (; subject[i] && i + 1 < room; ++i) {
    unsigned char c = static_cast<unsigned char>(subject[i]);
    shown[i] = c < 0x20 ? '?' : subject[i];
  }
  shown[i] = '\0';
}

// What every message of the check command carries: the letter's subject,
// the reply to its MSGID, the node as the sending address, the answer's
// attribute and the robot's PID.
NetmailMessage aboutLetter(const Settings& settings, const NetmailMessage& letter,
                           const char* body) {
  NetmailMessage message;
  setMsgText(message.subject, letter.subject);
  setMsgText(message.replyId, letter.msgId);
  message.fromAddress = settings.ownAddress;
  message.attribute = kAnswerAttribute;
  setMsgText(message.pid, kRobotPid);
  message.hasPid = true;
  message.body = body;
  return message;
}

// The answer goes back to the letter's sender, from the name it was sent to;
// path takes the answer's file.
Outcome replyTo(RunState& run, const NetmailMessage& letter, const char* body, std::string& path) {
  NetmailMessage answer = aboutLetter(run.node.settings, letter, body);
  setMsgText(answer.toName, letter.fromName);
  answer.toAddress = letter.fromAddress;
  setMsgText(answer.fromName, letter.toName);
  return run.netmail.write(run.node.settings.netmailDir.text, answer, openStream, path);
}

// The notice to the node's own SysOp that an accepted letter could not be
// recorded; it names the point as its sender. path takes the notice's file.
Outcome noticeTrouble(RunState& run, const NetmailMessage& letter, std::string& path) {
  const Settings& settings = run.node.settings;
  NetmailMessage notice = aboutLetter(settings, letter, "Troubles while data file writing!\r");
  setMsgText(notice.toName, settings.sysOpName.c_str());
  notice.toAddress = settings.ownAddress;
  setMsgText(notice.fromName, letter.fromName);
  return run.netmail.write(settings.netmailDir.text, notice, openStream, path);
}

// The notices given before (register/notice_memory.h), in the netmail
// directory: it stays writable when the node's directory is not, the very
// case of the trouble notice. A memory that cannot be read or written costs
// at most a notice more; it is logged and the command goes on.
struct Notices {
  std::string path;
  uint64_t letter = 0;
  NoticeMemory memory;
  bool usable = false;  // read, or not there: a file that cannot be read is never written over
};

Notices readNotices(const Settings& settings, const NetmailMessage& letter) {
  Notices notices;
  // Without a netmail directory no notice is written either.
  const char* dir = settings.netmailDir.text;
  if (!dir || !*dir) return notices;
  notices.path = withDirSeparator(dir) + kNoticeFileName;
  notices.letter = letterKey(formatAddress(letter.fromAddress), letter.msgId, letter.dateTime);
  Outcome read = readNoticeMemory(notices.path.c_str(), notices.memory);
  notices.usable = read.done || read.error == ENOENT;
  if (!notices.usable)
    reportNote(kLogFailure, "Can not read notice memory %s: %s\n", notices.path.c_str(),
               read.error != 0 ? reasonText(read.error) : "not a notice memory");
  return notices;
}

// Replaces the memory, or removes it once it holds nothing. A temporary file
// that an ended run left beside it goes first.
void writeNotices(const Notices& notices) {
  if (!notices.usable) return;
  removeStaleTempFiles(notices.path);
  Outcome written = Outcome::success();
  if (!notices.memory.empty()) {
    written = writeNoticeMemory(notices.path.c_str(), notices.memory);
  } else if (!removeFile(notices.path.c_str()) && errno != ENOENT) {
    written = Outcome::failure(errno);
  }
  if (!written.done)
    reportNote(kLogFailure, "Can not write notice memory %s: %s\n", notices.path.c_str(),
               reasonText(written.error));
}

// The letter is answered: a notice about it may come again. The memory is
// read only where it is there, and written only when it held the letter.
void forgetNotices(const Settings& settings, const NetmailMessage& letter) {
  Notices notices = readNotices(settings, letter);
  if (notices.usable && notices.memory.forget(notices.letter)) writeNotices(notices);
}

// Names a letter that could not be read and why, on standard output and in
// the log; the usage text follows it.
void noteUnreadable(const char* letterPath, int error) {
  const char* reason = error != 0 ? reasonText(error) : "shorter than its header";
  printShown("Can not read message %s: %s\n", letterPath, reason);
  reportNote(kLogFailure, "Can not read message %s: %s\n", letterPath, reason);
}

// The letter stays for a later run; the failure has been reported.
int keepLetter(const char* letterPath) {
  reportNote(kLogDetail, "letter %s kept for a later run\n", letterPath);
  return kExitFailure;
}

}  // namespace

void keepCheckedLetter(char** operands) {
  keepLetter(operands[0]);
}

int runCheck(RunState& run, char** operands) {
  const char* letterPath = operands[0];
  const Settings& settings = run.node.settings;
  if (!usableAsRoot(letterPath)) return keepLetter(letterPath);

  NetmailMessage letter;
  // A letter without an INTL line comes from the node's own zone.
  Outcome letterRead = readNetmail(letterPath, openStream, settings.ownAddress.zone, letter);
  if (!letterRead.done) {
    noteUnreadable(letterPath, letterRead.error);
    help();
    errorBeep();
    return kExitFailure;
  }
  noteLetter(letterPath, letter);
  // The letter goes once it is dealt with: one that could not go is refused
  // before anything is written, or it would be answered again on every run.
  if (!canDeleteFile(letterPath)) {
    reportFileFailure(errno, "Can not delete message %s\n", letterPath);
    return keepLetter(letterPath);
  }

  char body[kBodyRoom];
  // The letter is dealt with when its answer is written and, once accepted,
  // its day is stored; until then it stays for a later run.
  bool recorded = true;
  Outcome written;
  std::string writtenPath;
  PointEntry* entry = nullptr;
  std::string own = formatAddress(settings.ownAddress);
  const char* unanswered = unanswerable(letter, settings.ownAddress);
  if (unanswered) {
    reportNote(kLogDone, "not answered: %s\n", unanswered);
  } else if (!fromOwnNode(letter.fromAddress, settings.ownAddress)) {
    std::snprintf(body, sizeof body, "Your letter is rejected.\rYou [%s] are not point of %s\r\r",
                  formatAddress(letter.fromAddress).c_str(), own.c_str());
    reportNote(kLogDone, "rejected: foreign node, not a point of %s\n", own.c_str());
    written = replyTo(run, letter, body, writtenPath);
  } else if (!(entry = run.node.points.findPoint(letter.fromAddress.point))) {
    std::snprintf(body, sizeof body,
                  "Your letter is rejected.\rYou are not in RollKeep list\rContact SysOp %s, "
                  "please\r\r",
                  own.c_str());
    reportNote(kLogDone, "rejected: point %d is not in the list\n", letter.fromAddress.point);
    written = replyTo(run, letter, body, writtenPath);
  } else if (strFoldCmp(letter.subject, entry->password) != 0) {
    char shown[sizeof letter.subject];
    showSubject(letter.subject, shown, sizeof shown);
    std::snprintf(body, sizeof body, "Your letter is rejected.\rYour password [%s] is wrong\r\r",
                  shown);
    // The subject is a guess at the password: the log never shows it, only
    // whether there was one.
    reportNote(kLogDone, "rejected: %s from point %d\n",
               letter.subject[0] ? "wrong password" : "no password", entry->number);
    written = replyTo(run, letter, body, writtenPath);
  } else {
    entry->lastSeen = DayNumber::today();
    Outcome stored = writeDat(run.files.data, run.node.points);
    recorded = stored.done;
    if (recorded) {
      reportNote(kLogDone, "accepted: point %d seen today, stored in %s\n", entry->number,
                 run.files.data.c_str());
      written = replyTo(run, letter, "Your letter is accepted.\r", writtenPath);
    } else {
      reportUnwrittenData(run.files.data, stored);
      reportNote(kLogDone, "accepted: point %d, but its day is not stored\n", entry->number);
      // One notice a letter until it is answered: the tosser's and the
      // hook's retries go to the log only.
      Notices notices = readNotices(settings, letter);
      if (notices.memory.has(notices.letter, "trouble")) {
        reportNote(kLogDetail, "trouble notice for this letter written before: not again\n");
        return keepLetter(letterPath);
      }
      written = noticeTrouble(run, letter, writtenPath);
      if (written.done) {
        notices.memory.remember(notices.letter, "trouble");
        writeNotices(notices);
      }
    }
  }

  if (!written.done) {
    reportUnwritten(written, settings.netmailDir);
    return keepLetter(letterPath);
  }
  if (!unanswered)
    reportNote(kLogDone, "%s written: %s\n", recorded ? "answer" : "trouble notice to the SysOp",
               writtenPath.c_str());
  if (!recorded) return keepLetter(letterPath);
  bool deletionFlushed = true;
  if (!removeFile(letterPath, &deletionFlushed)) {
    // Left in place, the letter would be answered again on the next run.
    reportFileFailure(errno, "Can not delete message %s\n", letterPath);
    return kExitFailure;
  }
  reportNote(kLogDone, "letter %s deleted\n", letterPath);
  if (!deletionFlushed) {
    // Answered and gone, but the letter may come back with the power: no
    // retry may answer it again, so the status says done all the same.
    reportSystemFailure(errno, "Message %s deleted, but its directory could not be flushed\n",
                        letterPath);
    forgetNotices(settings, letter);
    return kExitDoneNotFlushed;
  }
  forgetNotices(settings, letter);
  return kExitOk;
}

}  // namespace nw
