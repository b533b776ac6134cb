#include "driver/command_start.h"

#include <cerrno>
#include <cstdio>

#include "base/report.h"
#include "driver/run_log.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/run_as.h"
#include "register/config.h"
#include "register/data_file.h"
#include "register/settings.h"

namespace nw {

namespace {

// The files and directories that the configuration names, and the serial
// file beside the data file: all usable as root, each reported when not.
bool nodePathsUsable(const DosStr& dataName) {
  DosStr serialName = dataName.text;
  serialName.setExt(kSerialExt);  // of the same directory and base name: it fits
  DosStr lockName = dataName.text;
  lockName.setExt(kLockExt);  // of the same directory and base name: it fits
  const char* paths[] = {dataName.text,
                         serialName.text,
                         lockName.text,
                         settings.pointListPath.text,
                         settings.segmentListPath.text,
                         settings.netmailDir.text};
  bool usable = true;
  for (const char* path : paths)
    usable = usableAsRoot(path) && usable;
  // The serial file is read and written only by the message writer, which
  // reports nothing: something other than a file there is reported here.
  if (usable && isSpecialFile(serialName.text))
    usable = reportSystemFailure(errno, "%s is not a regular file\n", serialName.text);
  return usable;
}

// Takes the register's lock (see startCommand); false when the command must
// end, the failure reported.
bool lockRegister(const DosStr& dataName, RegisterLock& lock) {
  DosStr lockName = dataName.text;
  lockName.setExt(kLockExt);
  if (lockName.isNull()) return reportFailure("Not enough memory\n");
  int waitMs = registerLockWaitMs();
  switch (lock.lockExclusive(lockName.text, waitMs)) {
    case RegisterLock::kLocked:
      return true;
    case RegisterLock::kBusy: {
      char wait[24];
      if (waitMs % 1000 == 0) {
        std::snprintf(wait, sizeof wait, "%d s", waitMs / 1000);
      } else {
        std::snprintf(wait, sizeof wait, "%d ms", waitMs);
      }
      return reportFailure("Data file %s is busy: another run has held its lock %s for %s\n",
                           dataName.c_str(), lockName.c_str(), wait);
    }
    case RegisterLock::kNoFile:
      return reportFileFailure(errno, "Can not open lock file %s\n", lockName.c_str());
    case RegisterLock::kFailed:
      break;
  }
  return reportSystemFailure(errno, "Can not lock data file %s\n", dataName.c_str());
}

}  // namespace

bool usableAsRoot(const char* path) {
  ChangeablePart part;
  if (!path || !*path || !changeableByOthers(path, &part)) return true;
  if (part.path == path)
    return reportFailure("Not safe for root: %s (owner %s) can be changed by another user\n", path,
                         part.owner.c_str());
  return reportFailure(
      "Not safe for root: %s (owner %s) on the way to %s can be changed by another "
      "user\n",
      part.path.c_str(), part.owner.c_str(), path);
}

int startCommand(const char* selfPath, DosStr& dataName, int* datResult, int* datError,
                 std::vector<int16_t>* recordNumbers, RegisterLock* lock) {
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
  if (!usableAsRoot(dataName.c_str())) return 1;
  int cfgResult = readCfg(dataName);
  // The log that the configuration names also takes what its reading
  // reported, as far as it was read.
  if (!usableAsRoot(settings.logPath.text)) {
    openRunLog(nullptr);
    return 1;
  }
  openRunLog(settings.logPath.text);
  if (cfgResult != 0) return 1;
  dataName.setExt(kDatExt);  // of the same directory and base name: it fits
  if (!nodePathsUsable(dataName)) return 1;
  if (lock && !lockRegister(dataName, *lock)) return 1;
  *datResult = readDat(dataName, recordNumbers);
  if (datError) *datError = *datResult != 0 ? errno : 0;
  return 0;
}

bool dataFileMissing(int datError) {
  return datError == ENOENT || datError == 0;
}

bool reportUnreadData(const DosStr& dataName, int datError) {
  return reportFileFailure(datError, "Can not read DAT file %s\n", dataName.c_str());
}

void removeLeftovers(const DosStr& dataName) {
  removeStaleTempFiles(dataName.text);
  const char* segmentPath = settings.segmentListPath.text;
  if (segmentPath && *segmentPath) removeStaleTempFiles(segmentPath);
}

}  // namespace nw
