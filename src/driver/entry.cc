#include "driver/entry.h"

#include <cstring>
#include <string>

#include "base/error_signal.h"
#include "base/report.h"
#include "base/str.h"
#include "driver/commands.h"
#include "driver/exit_status.h"
#include "driver/run_log.h"
#include "driver/run_state.h"
#include "driver/usage.h"
#include "platform/paths.h"
#include "platform/run_as.h"
#include "platform/self_path.h"

namespace nw {

namespace {

// Starts the log of a command that writes; it tells once whose rights the
// run uses when it took them on.
void beginCommandLog(const std::string& self, const NodeUser& user, const char* command) {
  // The log names the program as it was started, like the files beside it.
  beginRunLog(logProgramName(self.c_str()), command);
  if (user.outcome == NodeUser::kTakenOn)
    reportNote(kLogDetail, "running as %s, the owner of %s\n", user.name.c_str(),
               user.directory.c_str());
}

int runCommand(int argc, char** argv, RunState& run, const NodeUser& user) {
  const Command* command = findCommand(argv[1]);
  if (!command || argc - 2 < command->operands) {
    help();
    errorBeep();
    return kExitUsage;
  }
  if (command->logs) beginCommandLog(run.selfPath, user, command->name);
  return command->run(run, argv + 2);
}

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
  // The configuration and data file take the name of the program as it was
  // started, so a link under another name serves another node.
  std::string self = programPath(argv[0]);
  NodeUser user;
  if (!takeOnRights(self, &user)) return kExitFailure;
  // The serials of the messages a command writes start from the clock once
  // it holds the register's lock (driver/command_start.h), and the next run
  // may only start from a later one: the store beside the data file tells it
  // where, written before the lock goes with the run.
  DosStr store = self.c_str();
  RunState run(self, store.setExt(kSerialExt) ? store.text : nullptr);
  int status = runCommand(argc, argv, run, user);
  // Output that could not be written is a failure, told by the log.
  if (!standardOutputWritten() && status == kExitOk) status = kExitFailure;
  endRunLog();
  run.netmail.endSerials();
  return status;
}

}  // namespace nw
