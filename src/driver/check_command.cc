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
#include "platform/files.h"
#include "register/data_file.h"
#include "register/point_table.h"
#include "register/settings.h"

namespace nw {

namespace {

constexpr uint16_t kAnswerAttribute = kAttrPrivate | kAttrKillSent | kAttrLocal;
constexpr int16_t kLetterDefaultZone = 2;

// Every answer body is shorter than this.
constexpr size_t kBodyRoom = 200;

bool fromOwnNode(const FtnAddress& sender) {
  const FtnAddress& own = settings.ownAddress;
  return sender.zone == own.zone && sender.net == own.net && sender.node == own.node;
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
NetmailMessage aboutLetter(const NetmailMessage& letter, const char* body) {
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

// The answer goes back to the letter's sender, from the name it was sent to.
const char* replyTo(const NetmailMessage& letter, const char* body) {
  NetmailMessage answer = aboutLetter(letter, body);
  setMsgText(answer.toName, letter.fromName);
  answer.toAddress = letter.fromAddress;
  setMsgText(answer.fromName, letter.toName);
  return writeNetmail(settings.netmailDir.text, answer, openStream);
}

// The notice to the node's own SysOp that an accepted letter could not be
// recorded; it names the point as its sender.
const char* noticeTrouble(const NetmailMessage& letter) {
  NetmailMessage notice = aboutLetter(letter, "Troubles while data file writing!\r");
  setMsgText(notice.toName, settings.sysOpName.c_str());
  notice.toAddress = settings.ownAddress;
  setMsgText(notice.fromName, letter.fromName);
  return writeNetmail(settings.netmailDir.text, notice, openStream);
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

int runCheck(const char* selfPath, const char* letterPath) {
  DosStr dataName;
  int datResult;
  int datError;
  RegisterLock lock;  // held to the end of the command
  if (startCommand(selfPath, dataName, &datResult, &datError, nullptr, &lock) != 0)
    return kExitFailure;
  // A register that is there but cannot be read is never written over.
  if (datResult != 0 && !dataFileMissing(datError)) {
    reportUnreadData(dataName, datError);
    return keepLetter(letterPath);
  }
  removeLeftovers(dataName);
  if (!usableAsRoot(letterPath)) return keepLetter(letterPath);

  NetmailMessage letter;
  int readResult = readNetmail(letterPath, openStream, kLetterDefaultZone, letter);
  if (readResult != 0) {
    noteUnreadable(letterPath, readResult == 1 ? errno : ENOMEM);
    help();
    errorBeep();
    return kExitFailure;
  }
  // The tosser's copy of a letter lies where the SysOp may not find it: the
  // sender and the MSGID name the letter too.
  reportNote(kLogDetail, "letter %s from %s \"%s\" to \"%s\", %s%s\n", letterPath,
             formatAddress(letter.fromAddress), letter.fromName, letter.toName,
             letter.msgId[0] ? "MSGID " : "no MSGID", letter.msgId);

  char body[kBodyRoom];
  // The letter is dealt with when its answer is written and, once accepted,
  // its day is stored; until then it stays for a later run.
  bool recorded = true;
  const char* written;
  PointEntry* entry = nullptr;
  if (!fromOwnNode(letter.fromAddress)) {
    // formatAddress gives its text in one shared buffer: the sender's address
    // is formatted into the body before the node's own takes its place.
    int length =
        std::snprintf(body, sizeof body, "Your letter is rejected.\rYou [%s] are not point",
                      formatAddress(letter.fromAddress));
    std::snprintf(body + length, sizeof body - static_cast<size_t>(length), " of %s\r\r",
                  formatAddress(settings.ownAddress));
    reportNote(kLogDone, "rejected: foreign node, not a point of %s\n",
               formatAddress(settings.ownAddress));
    written = replyTo(letter, body);
  } else if (!(entry = findPoint(letter.fromAddress.point))) {
    std::snprintf(body, sizeof body,
                  "Your letter is rejected.\rYou are not in RollKeep list\rContact SysOp %s, "
                  "please\r\r",
                  formatAddress(settings.ownAddress));
    reportNote(kLogDone, "rejected: point %d is not in the list\n", letter.fromAddress.point);
    written = replyTo(letter, body);
  } else if (strFoldCmp(letter.subject, entry->password) != 0) {
    char shown[sizeof letter.subject];
    showSubject(letter.subject, shown, sizeof shown);
    std::snprintf(body, sizeof body, "Your letter is rejected.\rYour password [%s] is wrong\r\r",
                  shown);
    // The subject is a guess at the password: the log never shows it, only
    // whether there was one.
    reportNote(kLogDone, "rejected: %s from point %d\n",
               letter.subject[0] ? "wrong password" : "no password", entry->number);
    written = replyTo(letter, body);
  } else {
    entry->lastSeen = DayNumber::today();
    // writeDat reports its own failure.
    recorded = writeDat(dataName) == 0;
    if (recorded) {
      reportNote(kLogDone, "accepted: point %d seen today, stored in %s\n", entry->number,
                 dataName.c_str());
      written = replyTo(letter, "Your letter is accepted.\r");
    } else {
      reportNote(kLogDone, "accepted: point %d, but its day is not stored\n", entry->number);
      written = noticeTrouble(letter);
    }
  }

  if (reportUnwritten(written)) return keepLetter(letterPath);
  reportNote(kLogDone, "%s written: %s\n", recorded ? "answer" : "trouble notice to the SysOp",
             written);
  if (!recorded) return keepLetter(letterPath);
  if (!removeFile(letterPath)) {
    // Left in place, the letter would be answered again on the next run.
    reportFileFailure(errno, "Can not delete message %s\n", letterPath);
    return kExitFailure;
  }
  reportNote(kLogDone, "letter %s deleted\n", letterPath);
  return kExitOk;
}

}  // namespace nw
