// What send tells of the points beyond the segment: the reminder to a point
// that is about to drop out of it, and the summary for the SysOp of the
// points that came and went since the segment sent last.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "netmail/netmail_message.h"
#include "register/node_state.h"
#include "register/point_memory.h"

namespace nw {

using ListedPoints = std::bitset<kMaxPointNumber + 1>;

// True when the point of entry is due a reminder today: it is not always
// listed, the segment still lists it, it drops out within remindDays days
// (its age, today minus its last letter's day, is more than activeDays -
// remindDays and at most activeDays), and it has not been reminded in this
// silence (memory).
bool dueReminder(const PointEntry& entry, int32_t today, int32_t activeDays, int32_t remindDays,
                 const PointMemory& memory);

// The reminder to point entry, whose line in the point list names sysopName
// (field 5, underscores for blanks; empty for none: the node's SysOp name
// then). The letter keeps its body in body, which must outlive it.
NetmailMessage reminderLetter(const Settings& settings, const PointEntry& entry,
                              const char* sysopName, std::string& body);

// The subject of every reminder.
extern const char kReminderSubject[];

// The summary's lines, each ended by lineEnd: the points that left the
// segment since the one sent last (memory), those that came back or are new
// in listedNow, and the reminders sent by this run; each point with its
// number and its last letter's day. Empty when there is nothing to tell.
std::string pointSummary(const NodeState& node, const PointMemory& memory,
                         const ListedPoints& listedNow,
                         const std::vector<PointReminder>& remindedNow, const char* lineEnd);

}  // namespace nw
