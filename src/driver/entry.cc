#include "driver/entry.h"

#include <string>

#include "base/error_signal.h"
#include "base/str.h"
#include "driver/check_command.h"
#include "driver/create_command.h"
#include "driver/send_command.h"
#include "driver/status_command.h"
#include "driver/usage.h"
#include "netmail/msg_writer.h"
#include "platform/self_path.h"

namespace nw {

namespace {

int runCommand(int argc, char** argv) {
  // The configuration and data file take the name of the program as it was
  // started, so a link under another name serves another node.
  const char* word = argv[1];
  if (strFoldCmp(word, "Create") == 0) return runCreate(programPath(argv[0]).c_str());
  if (strFoldCmp(word, "Send") == 0) return runSend(programPath(argv[0]).c_str());
  if (strFoldCmp(word, "Status") == 0) return runStatus(programPath(argv[0]).c_str());
  if (argc >= 3 && strFoldCmp(word, "Check") == 0) {
    return runCheck(programPath(argv[0]).c_str(), argv[2]);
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
  // starts, and the next run may only start from a later one.
  seedMsgSerial();
  int status = runCommand(argc, argv);
  waitPastMsgSerials();
  return status;
}

}  // namespace nw
