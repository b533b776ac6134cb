#include "driver/create_command.h"

#include "driver/command_start.h"
#include "driver/entry.h"
#include "register/data_file.h"

namespace nw {

int runCreate(const char* selfPath) {
  DosStr dataName;
  int datResult;
  // A missing or unreadable old data file is normal here: the points then
  // keep the day the configuration gave them.
  if (startCommand(selfPath, dataName, &datResult) != 0) return kExitFailure;
  return writeDat(dataName) == 0 ? kExitOk : kExitFailure;
}

}  // namespace nw
