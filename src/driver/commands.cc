/*
 * Ties each command word to a constant row of start needs, operand count and handler functions.
 * runNodeward finds the row through findCommand, checks the operand count against it and passes it
 * to runCommand. The rows are never changed, so a pointer to one stays good for the whole run.
 */
#include "driver/commands.h"

#include "base/str.h"
#include "driver/check_command.h"
#include "driver/create_command.h"
#include "driver/seen_command.h"
#include "driver/send_command.h"
#include "driver/status_command.h"

namespace nw {

namespace {

// What the commands need before their own work, each as {the lock, the data
// file, the point numbers of its records, the leftovers cleared}.
constexpr CommandNeeds kCreateNeeds{true, DataFileNeed::kOptional, true, true};
constexpr CommandNeeds kSendNeeds{true, DataFileNeed::kRequired, false, true};
constexpr CommandNeeds kCheckNeeds{true, DataFileNeed::kOptional, false, true};
// The one set without the lock, and so the one that leaves leftovers alone: clearing goes with
// holding the lock in every other set.
constexpr CommandNeeds kStatusNeeds{false, DataFileNeed::kRequired, true, false};
constexpr CommandNeeds kSeenNeeds{true, DataFileNeed::kOptional, true, true};

}  // namespace

// The operand count is a minimum: "seen 5 3" passes with 1, the day being optional.
const Command kCommands[] = {
    {"create", "create       - create datafiles", 0, true, kCreateNeeds, nullptr, nullptr,
     runCreate},
    {"send", "send         - send point-list to PC", 0, true, kSendNeeds, nullptr, nullptr,
     runSend},
    {"check", "check msg    - add point from msg file", 1, true, kCheckNeeds, nullptr,
     keepCheckedLetter, runCheck},
    {"status", "status       - show points and segment", 0, false, kStatusNeeds, nullptr, nullptr,
     runStatus},
    {"resend", "resend       - send point-list again", 0, true, kSendNeeds, nullptr, nullptr,
     runResend},
    {"seen", "seen N [day] - record point's letter of day", 1, true, kSeenNeeds, judgeSeenOperands,
     nullptr, runSeen},
};
// Counted here because the header declares the array without its size.
const size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

const Command* findCommand(const char* word) {
  for (const Command& command : kCommands) {
    if (strFoldCmp(word, command.name) == 0) return &command;
  }
  // Null makes runNodeward show the usage text and return kExitUsage.
  return nullptr;
}

}  // namespace nw
