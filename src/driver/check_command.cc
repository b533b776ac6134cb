#include "driver/check_command.h"

#include "driver/command_start.h"
#include "driver/entry.h"

namespace nw {

int runCheck(const char* selfPath, const char* letterPath) {
  (void)letterPath;
  DosStr dataName;
  int datResult;
  if (startCommand(selfPath, dataName, &datResult) != 0) return kExitFailure;
  return kExitOk;
}

}  // namespace nw
