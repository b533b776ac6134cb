// The clearing of the netmail directory: the messages that this program
// wrote itself and the mailer has sent go once they are older than the days
// that KEEP gives. Nothing else there is ever deleted: the SysOp's own mail
// stays, whoever it is from.
#pragma once

#include <cstdint>

#include "register/settings.h"

namespace nw {

// The day number on which a message was written, from its header's date
// ("DD Mon YY  HH:MM:SS"; years 80 to 99 are 19YY, the others 20YY); false
// for a date that cannot be read.
bool writtenOn(const char* dateTime, int32_t& dayNumber);

struct OldMessages {
  int removed = 0;
  int kept = 0;  // this program's and sent, but not old enough yet
  int failed = 0;
};

// Deletes from the netmail directory every message that this program wrote
// (its PID, a MSGID of the node's own address) and the mailer sent (Local and
// Sent set), written more than keepDays days before today; the log names
// each one.
OldMessages removeOldMessages(const Settings& settings, int32_t keepDays, int32_t today);

}  // namespace nw
