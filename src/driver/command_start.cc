#include "driver/command_start.h"

#include <cstdio>

#include "base/report.h"
#include "platform/paths.h"
#include "register/config.h"
#include "register/data_file.h"

namespace nw {

int startCommand(const char* selfPath, DosStr& dataName, int* datResult) {
  *datResult = 1;
  dataName = selfPath;
  if (dataName.isNull()) {
    reportFailure("Not enough memory\n");
    return 1;
  }
  if (readCfg(dataName.setExt(kCfgExt)) != 0) return 1;
  *datResult = readDat(dataName.setExt(kDatExt));
  return 0;
}

}  // namespace nw
