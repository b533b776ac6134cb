#include "driver/check_command.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/error_signal.h"
#include "base/report.h"
#include "driver/command_start.h"
#include "driver/entry.h"
#include "driver/netmail_report.h"
#include "driver/usage.h"
#include "netmail/address.h"
#include "netmail/attributes.h"
#include "netmail/msg_reader.h"
#include "netmail/msg_writer.h"
#include "platform/files.h"
#include "register/data_file.h"
#include "register/point_table.h"
#include "register/settings.h"

namespace nw {

namespace {

constexpr int kAnswerAttribute = kAttrPrivate | kAttrKillSent | kAttrLocal;
constexpr int16_t kLetterDefaultZone = 2;

// Every answer body is shorter than this.
constexpr size_t kBodyRoom = 200;

// The letter as the reader delivers it, with room to spare for each text.
struct Letter {
  unsigned char header[190];
  char toName[40];
  char fromName[40];
  char subject[80];
  char msgId[60];
  char pid[120];
  FtnAddress toAddress;
  FtnAddress fromAddress;
  uint16_t attribute = 0;
  uint16_t flags = 0;
};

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

const char* replyTo(const Letter& letter, const char* body) {
  return writeNetmail(settings.netmailDir.text, letter.fromName, letter.toName, letter.fromAddress,
                      settings.ownAddress, letter.subject, letter.msgId, kAnswerAttribute, 0, 0,
                      kRobotPid, body, openStream);
}

// The notice to the node's own SysOp that an accepted letter could not be
// recorded; it names the point as its sender.
const char* noticeTrouble(const Letter& letter) {
  return writeNetmail(settings.netmailDir.text, kSysOpName, letter.fromName, settings.ownAddress,
                      settings.ownAddress, letter.subject, letter.msgId, kAnswerAttribute, 0, 0,
                      kRobotPid, "Troubles while data file writing!\r", openStream);
}

}  // namespace

int runCheck(const char* selfPath, const char* letterPath) {
  DosStr dataName;
  int datResult;
  if (startCommand(selfPath, dataName, &datResult) != 0) return kExitFailure;

  Letter letter;
  if (readNetmail(letterPath, letter.header, letter.toName, letter.fromName, letter.subject,
                  letter.msgId, letter.pid, letter.toAddress, letter.fromAddress, letter.attribute,
                  letter.flags, openStream, kLetterDefaultZone) != 0) {
    help();
    errorBeep();
    return kExitFailure;
  }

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
    written = replyTo(letter, body);
  } else if (!(entry = findPoint(letter.fromAddress.point))) {
    std::snprintf(body, sizeof body,
                  "Your letter is rejected.\rYou are not in RollKeep list\rContact SysOp %s, "
                  "please\r\r",
                  formatAddress(settings.ownAddress));
    written = replyTo(letter, body);
  } else if (strFoldCmp(letter.subject, entry->password) != 0) {
    char shown[sizeof letter.subject];
    showSubject(letter.subject, shown, sizeof shown);
    std::snprintf(body, sizeof body, "Your letter is rejected.\rYour password [%s] is wrong\r\r",
                  shown);
    written = replyTo(letter, body);
  } else {
    entry->lastSeen.setToday();
    // writeDat reports its own failure.
    recorded = writeDat(dataName) == 0;
    written = recorded ? replyTo(letter, "Your letter is accepted.\r") : noticeTrouble(letter);
  }

  if (reportUnwritten(written) || !recorded) return kExitFailure;
  if (!removeFile(letterPath)) {
    // Left in place, the letter would be answered again on the next run.
    reportFailure("Can not delete message %s\n", letterPath);
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace nw
