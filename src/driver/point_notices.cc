#include "driver/point_notices.h"

#include <cstdio>
#include <utility>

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

std::string sysopNameOfLine(const char* text, size_t length) {
  size_t field = 1;
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != ',') continue;
    if (field == 5) return std::string(text + start, i - start);
    ++field;
    start = i + 1;
  }
  return field == 5 ? std::string(text + start, length - start) : std::string();
}

DueReminders::DueReminders(const NodeState& node, int32_t today, const PointMemory& memory) {
  const Settings& settings = node.settings;
  if (settings.remindDays <= 0) return;
  for (int32_t i = 0; i < node.points.count(); ++i) {
    const PointEntry* entry = node.points[i];
    // The first entry of a number is the one that counts, as everywhere.
    if (node.points.findPoint(entry->number) != entry) continue;
    if (!dueReminder(*entry, today, settings.activeDays, settings.remindDays, memory)) continue;
    isDue_.set(static_cast<size_t>(entry->number));
    due_.push_back({entry, std::string()});
  }
  if (due_.empty()) return;
  placeOf_.assign(kMaxPointNumber + 1, 0);
  for (size_t i = 0; i < due_.size(); ++i)
    placeOf_[static_cast<size_t>(due_[i].entry->number)] = i + 1;
}

void DueReminders::seeLine(const ListLine& line) {
  if (line.point <= 0 || line.point > kMaxPointNumber) return;
  size_t number = static_cast<size_t>(line.point);
  if (!isDue_[number] || named_[number]) return;
  named_.set(number);
  due_[placeOf_[number] - 1].sysopName = sysopNameOfLine(line.text, line.length);
}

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
    // Only the points whose place changed are looked at, found a word of the
    // set at a time: a send runs this twice, over 32767 numbers each.
    ListedPoints changed = memory.sentPoints() ^ listedNow;
    changed.reset(0);
    for (size_t number = changed._Find_first(); number < changed.size();
         number = changed._Find_next(number)) {
      std::string text = pointText(node.points, static_cast<int32_t>(number));
      (listedNow[number] ? joined : left).push_back(std::move(text));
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
