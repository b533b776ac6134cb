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
  // A name that the build cannot hold is not opened: it could only name
  // another file.
  if (!dataName.setExt(kCfgExt)) {
    reportFailure("Can not open config %s\n", dataName.c_str());
    return 1;
  }
  if (readCfg(dataName) != 0) return 1;
  dataName.setExt(kDatExt);  // of the same directory and base name: it fits
  *datResult = readDat(dataName);
  return 0;
}

}  // namespace nw
