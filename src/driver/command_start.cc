#include "driver/command_start.h"

#include <cerrno>
#include <cstdio>

#include "base/report.h"
#include "driver/run_log.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "register/config.h"
#include "register/data_file.h"
#include "register/settings.h"

namespace nw {

int startCommand(const char* selfPath, DosStr& dataName, int* datResult, int* datError,
                 std::vector<int16_t>* recordNumbers) {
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
  int cfgResult = readCfg(dataName);
  // The log that the configuration names also takes what its reading
  // reported, as far as it was read.
  openRunLog(settings.logPath.text);
  if (cfgResult != 0) return 1;
  dataName.setExt(kDatExt);  // of the same directory and base name: it fits
  *datResult = readDat(dataName, recordNumbers);
  if (datError) *datError = *datResult != 0 ? errno : 0;
  return 0;
}

void removeLeftovers(const DosStr& dataName) {
  removeStaleTempFiles(dataName.text);
  const char* segmentPath = settings.segmentListPath.text;
  if (segmentPath && *segmentPath) removeStaleTempFiles(segmentPath);
}

}  // namespace nw
