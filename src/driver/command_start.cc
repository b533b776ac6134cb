#include "driver/command_start.h"

#include <cstdio>

#include "driver/signal.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "register/config.h"
#include "register/data_file.h"
#include "register/settings.h"

namespace nw {

int startCommand(const char* selfPath, DosStr& dataName, int* datResult) {
  *datResult = 1;
  dataName = selfPath;
  if (dataName.isNull()) {
    std::printf("Not enough memory\n");
    errorBeep();
    return 1;
  }
  if (readCfg(dataName.setExt(kCfgExt)) != 0) return 1;
  *datResult = readDat(dataName.setExt(kDatExt));
  // What killed runs left half-written goes; the files of runs still at
  // work stay. The message writer clears the netmail directory as it lists
  // it for its first message.
  removeStaleTempFiles(dataName.text);
  const char* segmentPath = settings.segmentListPath.text;
  if (segmentPath && *segmentPath) removeStaleTempFiles(segmentPath);
  return 0;
}

}  // namespace nw
