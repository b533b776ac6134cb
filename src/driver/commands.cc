#include "driver/commands.h"

#include "base/str.h"
#include "driver/check_command.h"
#include "driver/create_command.h"
#include "driver/seen_command.h"
#include "driver/send_command.h"
#include "driver/status_command.h"

namespace nw {

// The needs of each row: the lock, the data file, the point numbers of its
// records, the leftovers cleared.
const Command kCommands[] = {
    {"create",
     "create       - create datafiles",
     0,
     true,
     {true, DataFileNeed::kOptional, true, true},
     nullptr,
     nullptr,
     runCreate},
    {"send",
     "send         - send point-list to PC",
     0,
     true,
     {true, DataFileNeed::kRequired, false, true},
     nullptr,
     nullptr,
     runSend},
    {"check",
     "check msg    - add point from msg file",
     1,
     true,
     {true, DataFileNeed::kOptional, false, true},
     nullptr,
     keepCheckedLetter,
     runCheck},
    {"status",
     "status       - show points and segment",
     0,
     false,
     {false, DataFileNeed::kRequired, true, false},
     nullptr,
     nullptr,
     runStatus},
    {"resend",
     "resend       - send point-list again",
     0,
     true,
     {true, DataFileNeed::kRequired, false, true},
     nullptr,
     nullptr,
     runResend},
    {"seen",
     "seen N [day] - record point's letter of day",
     1,
     true,
     {true, DataFileNeed::kOptional, true, true},
     judgeSeenOperands,
     nullptr,
     runSeen},
};
const size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

const Command* findCommand(const char* word) {
  for (const Command& command : kCommands) {
    if (strFoldCmp(word, command.name) == 0) return &command;
  }
  return nullptr;
}

}  // namespace nw
