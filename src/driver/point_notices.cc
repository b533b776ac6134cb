#include "driver/point_notices.h"

#include <cstdio>

#include "base/day_number.h"
#include "driver/netmail_report.h"
#include "netmail/address.h"
#include "netmail/attributes.h"

namespace nw {

namespace {

// A reminder goes out as the answers do: the point's own mail, killed once
// the mailer has sent it.
constexpr uint16_t kReminderAttribute = kAttrPrivate | kAttrKillSent | kAttrLocal;

// No summary line names more points than this; the rest are counted, so
// that a register of thousands cannot fill the notice.
constexpr size_t kMostPointsNamed = 100;

std::string dateText(int32_t day) {
  char text[11];
  formatDateText(day, text);
  return text;
}

// A point as the summary names it: its number and its last letter's day,
// "not configured" for one the register no longer has.
std::string pointText(const PointRegister& points, int32_t number) {
  const PointEntry* entry = points.findPoint(number);
  std::string text = std::to_string(number);
  text += entry ? " (" + dateText(entry->lastSeen.n) + ")" : " (not configured)";
  return text;
}

void addLine(std::string& summary, const char* what, const std::vector<std::string>& points,
             const char* lineEnd) {
  if (points.empty()) return;
  summary += what;
  summary += ": ";
  for (size_t i = 0; i < points.size() && i < kMostPointsNamed; ++i) {
    if (i > 0) summary += ", ";
    summary += points[i];
  }
  if (points.size() > kMostPointsNamed)
    summary += " and " + std::to_string(points.size() - kMostPointsNamed) + " more";
  summary += lineEnd;
}

}  // namespace

const char kReminderSubject[] = "Your point leaves the point list soon";

bool dueReminder(const PointEntry& entry, int32_t today, int32_t activeDays, int32_t remindDays,
                 const PointMemory& memory) {
  if (entry.alwaysListed || remindDays <= 0) return false;
  int64_t age = int64_t(today) - entry.lastSeen.n;
  return age > int64_t(activeDays) - remindDays && age <= activeDays &&
         !memory.remindedIn(entry.number, entry.lastSeen.n);
}

NetmailMessage reminderLetter(const Settings& settings, const PointEntry& entry,
                              const char* sysopName, std::string& body) {
  NetmailMessage letter;
  std::string name = sysopName && *sysopName ? sysopName : settings.sysOpName.c_str();
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  setMsgText(letter.toName, name.c_str());
  letter.toAddress = settings.ownAddress;
  letter.toAddress.point = entry.number;
  setMsgText(letter.fromName, kRobotName);
  letter.fromAddress = settings.ownAddress;
  letter.fromAddress.point = 0;
  setMsgText(letter.subject, kReminderSubject);
  letter.attribute = kReminderAttribute;
  setMsgText(letter.pid, kRobotPid);
  letter.hasPid = true;
  FtnAddress node = settings.ownAddress;
  node.point = 0;
  body = "Your last letter to " + std::string(kRobotName) + " was recorded on " +
         dateText(entry.lastSeen.n) + ".\r" + "Point " + formatAddress(letter.toAddress) +
         " leaves the point list segment on " +
         dateText(entry.lastSeen.n + settings.activeDays + 1) +
         "\runless a new letter comes before.\r\r" +
         "To stay listed, write a new letter (not a reply) to " + kRobotName + " at " +
         formatAddress(node) + "\rwhose subject is your password alone.\r";
  letter.body = body.c_str();
  return letter;
}

std::string pointSummary(const NodeState& node, const PointMemory& memory,
                         const ListedPoints& listedNow,
                         const std::vector<PointReminder>& remindedNow, const char* lineEnd) {
  std::vector<std::string> left;
  std::vector<std::string> joined;
  if (memory.knowsSentSegment()) {
    const ListedPoints& before = memory.sentPoints();
    for (int32_t number = 1; number <= kMaxPointNumber; ++number) {
      bool was = before[static_cast<size_t>(number)];
      bool is = listedNow[static_cast<size_t>(number)];
      if (was && !is) left.push_back(pointText(node.points, number));
      if (is && !was) joined.push_back(pointText(node.points, number));
    }
  }
  std::vector<std::string> reminded;
  for (const PointReminder& reminder : remindedNow)
    reminded.push_back(pointText(node.points, reminder.point));
  std::string summary;
  addLine(summary, "Left the segment", left, lineEnd);
  addLine(summary, "Back or new in the segment", joined, lineEnd);
  addLine(summary, "Reminded", reminded, lineEnd);
  return summary;
}

}  // namespace nw
