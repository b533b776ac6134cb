#include "driver/entry.h"

#include <string>

#include "base/error_signal.h"
#include "base/str.h"
#include "driver/check_command.h"
#include "driver/create_command.h"
#include "driver/run_log.h"
#include "driver/send_command.h"
#include "driver/status_command.h"
#include "driver/usage.h"
#include "netmail/msg_writer.h"
#include "platform/paths.h"
#include "platform/self_path.h"

namespace nw {

namespace {

int runCommand(int argc, char** argv) {
  // The configuration and data file take the name of the program as it was
  // started, so a link under another name serves another node.
  const char* word = argv[1];
  // The log names the program as it was started, like the files beside it.
  if (strFoldCmp(word, "Create") == 0) {
    std::string self = programPath(argv[0]);
    beginRunLog(logProgramName(self.c_str()), "create");
    return runCreate(self.c_str());
  }
  if (strFoldCmp(word, "Send") == 0) {
    std::string self = programPath(argv[0]);
    beginRunLog(logProgramName(self.c_str()), "send");
    return runSend(self.c_str());
  }
  // status writes nothing, the log included.
  if (strFoldCmp(word, "Status") == 0) return runStatus(programPath(argv[0]).c_str());
  if (argc >= 3 && strFoldCmp(word, "Check") == 0) {
    std::string self = programPath(argv[0]);
    beginRunLog(logProgramName(self.c_str()), "check");
    return runCheck(self.c_str(), argv[2]);
  }
  help();
  errorBeep();
  return kExitUsage;
}

}  // namespace

int runNodeward(int argc, char** argv) {
  if (argc < 2) {
    help();
    return kExitOk;
  }
  // The serials of the messages a command writes start from the clock as it
  // starts, and the next run may only start from a later one: the store
  // beside the data file tells it where.
  DosStr store = programPath(argv[0]).c_str();
  setMsgSerialStore(store.setExt(kSerialExt) ? store.text : nullptr);
  seedMsgSerial();
  int status = runCommand(argc, argv);
  endRunLog();
  endMsgSerials();
  return status;
}

}  // namespace nw
