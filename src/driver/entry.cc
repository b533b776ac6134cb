#include "driver/entry.h"

#include <cstring>
#include <string>

#include "base/error_signal.h"
#include "base/report.h"
#include "base/str.h"
#include "driver/command_start.h"
#include "driver/commands.h"
#include "driver/exit_status.h"
#include "driver/run_state.h"
#include "driver/usage.h"
#include "platform/run_as.h"
#include "platform/self_path.h"

namespace nw {

namespace {

// A run started as root takes on the rights of the node's user before it
// opens a file of the node; true when it may go on.
bool takeOnRights(const std::string& self, NodeUser* user) {
  *user = takeOnNodeUser(self);
  if (user->outcome != NodeUser::kFailed) return true;
  if (user->error == 0) {
    reportFailure("Can not run as user %s, the owner of %s: no such user\n", user->name.c_str(),
                  user->directory.c_str());
  } else {
    reportFailure("Can not run as the owner of %s: %s\n", user->directory.c_str(),
                  std::strerror(user->error));
  }
  return false;
}

}  // namespace

int runNodeward(int argc, char** argv) {
  if (argc < 2) {
    help();
    return kExitOk;
  }
  // The node's files take the name of the program as it was started, so a
  // link under another name serves another node.
  std::string self = programPath(argv[0]);
  NodeUser user;
  if (!takeOnRights(self, &user)) return kExitFailure;
  const Command* command = findCommand(argv[1]);
  if (!command || argc - 2 < command->operands) {
    help();
    errorBeep();
    return kExitUsage;
  }
  RunState run(self);
  return runCommand(*command, run, user, argv + 2);
}

}  // namespace nw
