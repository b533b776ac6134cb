#include "driver/send_command.h"

#include "driver/command_start.h"
#include "driver/entry.h"

namespace nw {

int runSend(const char* selfPath) {
  DosStr dataName;
  int datResult;
  if (startCommand(selfPath, dataName, &datResult) != 0) return kExitFailure;
  return kExitOk;
}

}  // namespace nw
