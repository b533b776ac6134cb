/*
 * Clears sent messages out of the netmail directory. removeOldMessages lists the names, reads each
 * message and passes over those that are not sent, not this program's or without a readable date;
 * only what is left is counted, and its age decides between keeping and deleting.
 */
#include "driver/old_messages.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/day_number.h"
#include "base/report.h"
#include "driver/netmail_report.h"
#include "driver/run_log.h"
#include "netmail/address.h"
#include "netmail/attributes.h"
#include "netmail/msg_reader.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace nw {

namespace {

// Both bits must be set; a message with only one of them is left alone.
constexpr uint16_t kSentHere = kAttrLocal | kAttrSent;

int twoDigits(const char* at) {
  if (at[0] < '0' || at[0] > '9' || at[1] < '0' || at[1] > '9') return -1;
  return (at[0] - '0') * 10 + (at[1] - '0');
}

// The names are gathered before anything is deleted, so the directory does not change while it is
// being listed.
void collectName(const char* name, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(name);
}

// True when message is one of this program's: its PID, and a MSGID whose
// address is the node's own.
bool writtenByThisProgram(const NetmailMessage& message, const FtnAddress& own) {
  if (!message.hasPid || std::strcmp(message.pid, kRobotPid) != 0) return false;
  FtnAddress node = own;
  node.point = 0;
  // The space ends the address: "2:345/67 " matches neither 2:345/678 nor 2:345/67.1. The point is
  // set to 0 first, so the MSGID must carry the node's address even when own has a point.
  std::string address = formatAddress(node) + " ";
  return std::strncmp(message.msgId, address.c_str(), address.size()) == 0;
}

}  // namespace

bool writtenOn(const char* dateTime, int32_t& dayNumber) {
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // "DD Mon YY" takes 9 characters; the length check comes first so that the fixed positions below
  // lie within the text.
  if (std::strlen(dateTime) < 9 || dateTime[2] != ' ' || dateTime[6] != ' ') return false;
  int day = twoDigits(dateTime);
  int year = twoDigits(dateTime + 7);
  int month = 0;
  for (int m = 0; m < 12; ++m) {
    // Compares only at multiples of three: "Mar" matches at offset 6, where m is 2, and gives
    // month 3.
    if (std::strncmp(dateTime + 3, kMonths + 3 * m, 3) == 0) month = m + 1;
  }
  if (day < 1 || day > 31 || year < 0 || month == 0) return false;
  dayNumber = DayNumber::fromDate(year >= 80 ? 1900 + year : 2000 + year, month, day);
  return true;
}

OldMessages removeOldMessages(const Settings& settings, int32_t keepDays, int32_t today) {
  OldMessages counts;
  const char* dirText = settings.netmailDir.text;
  if (!dirText || !*dirText) return counts;
  std::string dir = withDirSeparator(dirText);
  std::vector<std::string> names;
  if (!listMsgFiles(dir, collectName, &names)) return counts;
  for (const std::string& name : names) {
    std::string path = dir + name;
    NetmailMessage message;
    int32_t written = 0;
    if (!readNetmail(path.c_str(), openStream, settings.ownAddress.zone, message).done ||
        (message.attribute & kSentHere) != kSentHere ||
        !writtenByThisProgram(message, settings.ownAddress) ||
        !writtenOn(message.dateTime, written))
      continue;
    // A message exactly keepDays old stays: with keepDays 10 and today 1000, day 990 is kept and
    // day 989 goes. The subtraction is done in 64 bits so that it can not overflow.
    if (int64_t(today) - written <= keepDays) {
      ++counts.kept;
      continue;
    }
    if (removeFile(path.c_str())) {
      ++counts.removed;
      reportNote(kLogDone, "sent message %s of %s deleted\n", path.c_str(), message.dateTime);
    } else {
      ++counts.failed;
      reportNote(kLogFailure, "Can not delete message %s: %s\n", path.c_str(), reasonText(errno));
    }
  }
  return counts;
}

}  // namespace nw
