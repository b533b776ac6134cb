#include "driver/commands.h"

#include "base/str.h"
#include "driver/check_command.h"
#include "driver/create_command.h"
#include "driver/seen_command.h"
#include "driver/send_command.h"
#include "driver/status_command.h"

namespace nw {

namespace {

int create(RunState& run, char**) {
  return runCreate(run);
}

int send(RunState& run, char**) {
  return runSend(run);
}

int check(RunState& run, char** operands) {
  return runCheck(run, operands[0]);
}

int status(RunState& run, char**) {
  return runStatus(run);
}

int resend(RunState& run, char**) {
  return runResend(run);
}

int seen(RunState& run, char** operands) {
  return runSeen(run, operands[0], operands[1]);
}

}  // namespace

const Command kCommands[] = {
    {"create", "create       - create datafiles", 0, true, create},
    {"send", "send         - send point-list to PC", 0, true, send},
    {"check", "check msg    - add point from msg file", 1, true, check},
    {"status", "status       - show points and segment", 0, false, status},
    {"resend", "resend       - send point-list again", 0, true, resend},
    {"seen", "seen N [day] - record point's letter of day", 1, true, seen},
};
const size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

const Command* findCommand(const char* word) {
  for (const Command& command : kCommands) {
    if (strFoldCmp(word, command.name) == 0) return &command;
  }
  return nullptr;
}

}  // namespace nw
