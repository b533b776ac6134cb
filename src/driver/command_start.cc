#include "driver/command_start.h"

#include <cerrno>
#include <cstdio>
#include <initializer_list>

#include "base/report.h"
#include "driver/run_log.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/run_as.h"
#include "register/config.h"
#include "register/data_file.h"

namespace nw {

namespace {

// The data file, the serial and lock files beside it, and the files and
// directories that the configuration names (forEachConfiguredPath): all
// usable as root, each reported when not.
bool nodePathsUsable(const Settings& settings, const DosStr& dataName) {
  DosStr serialName = dataName.text;
  serialName.setExt(kSerialExt);  // of the same directory and base name: it fits
  DosStr lockName = dataName.text;
  lockName.setExt(kLockExt);  // of the same directory and base name: it fits
  bool usable = true;
  for (const char* path : {dataName.text, serialName.text, lockName.text})
    usable = usableAsRoot(path) && usable;
  // The log is left out: it was checked before it was opened.
  struct Check {
    const DosStr* log;
    bool usable;
  } check{&settings.logPath, usable};
  forEachConfiguredPath(
      settings,
      [](const ConfiguredPath& path, void* context) {
        Check& check = *static_cast<Check*>(context);
        if (&path.value != check.log) check.usable = usableAsRoot(path.value.text) && check.usable;
      },
      &check);
  usable = check.usable;
  // The serial file is read and written only by the message writer, which
  // reports nothing: something other than a file there is reported here.
  if (usable && isSpecialFile(serialName.text)) {
    reportSystemFailure(errno, "%s is not a regular file\n", serialName.text);
    usable = false;
  }
  return usable;
}

// Takes the register's lock (see startCommand); false when the command must
// end, the failure reported.
bool lockRegister(const DosStr& dataName, RegisterLock& lock) {
  DosStr lockName = dataName.text;
  lockName.setExt(kLockExt);
  if (lockName.isNull()) {
    reportFailure("Not enough memory\n");
    return false;
  }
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
      reportFailure("Data file %s is busy: another run has held its lock %s for %s\n",
                    dataName.c_str(), lockName.c_str(), wait);
      return false;
    }
    case RegisterLock::kNoFile:
      reportFileFailure(errno, "Can not open lock file %s\n", lockName.c_str());
      return false;
    case RegisterLock::kFailed:
      break;
  }
  reportSystemFailure(errno, "Can not lock data file %s\n", dataName.c_str());
  return false;
}

// Reports what the reading of the configuration found wrong.
void reportConfigFinding(const ConfigFinding& finding, void*) {
  const char* format = finding.format.c_str();
  const char* value = finding.value.c_str();
  if (finding.aboutFile) {
    reportFileFailure(finding.error, format, value);
  } else if (!finding.logLine.empty()) {
    reportFailureLoggedAs(finding.logLine.c_str(), format, value);
  } else {
    reportSystemFailure(finding.error, format, value);
  }
}

}  // namespace

bool usableAsRoot(const char* path) {
  ChangeablePart part;
  if (!path || !*path || !changeableByOthers(path, &part)) return true;
  if (part.path == path) {
    reportFailure("Not safe for root: %s (owner %s) can be changed by another user\n", path,
                  part.owner.c_str());
  } else {
    reportFailure(
        "Not safe for root: %s (owner %s) on the way to %s can be changed by another "
        "user\n",
        part.path.c_str(), part.owner.c_str(), path);
  }
  return false;
}

bool startCommand(const char* selfPath, NodeState& node, DosStr& dataName, Outcome* dataRead,
                  std::vector<int16_t>* recordNumbers, RegisterLock* lock) {
  *dataRead = Outcome::failure(0);
  dataName = selfPath;
  if (dataName.isNull()) {
    reportFailure("Not enough memory\n");
    return false;
  }
  // A name that the build cannot hold is not opened: it could only name
  // another file.
  if (!dataName.setExt(kCfgExt)) {
    reportFailure("Can not open config %s\n", dataName.c_str());
    return false;
  }
  if (!usableAsRoot(dataName.c_str())) return false;
  Outcome configRead = readCfg(dataName, node, reportConfigFinding, nullptr);
  const Settings& settings = node.settings;
  // The log that the configuration names also takes what its reading
  // reported, as far as it was read.
  if (!usableAsRoot(settings.logPath.text)) {
    openRunLog(nullptr);
    return false;
  }
  openRunLog(settings.logPath.text);
  if (!configRead.done) return false;
  dataName.setExt(kDatExt);  // of the same directory and base name: it fits
  if (!nodePathsUsable(settings, dataName)) return false;
  if (lock && !lockRegister(dataName, *lock)) return false;
  *dataRead = readDat(dataName, node.points, recordNumbers);
  return true;
}

bool dataFileMissing(const Outcome& dataRead) {
  return !dataRead.done && (dataRead.error == ENOENT || dataRead.error == 0);
}

void reportUnreadData(const DosStr& dataName, const Outcome& dataRead) {
  reportFileFailure(dataRead.error, "Can not read DAT file %s\n", dataName.c_str());
}

void reportUnwrittenData(const DosStr& dataName, const Outcome& dataWritten) {
  reportFileFailure(dataWritten.error, "Can not create data file %s\n", dataName.c_str());
}

void removeLeftovers(const Settings& settings, const DosStr& dataName) {
  removeStaleTempFiles(dataName.text);
  forEachConfiguredPath(
      settings,
      [](const ConfiguredPath& path, void*) {
        const char* text = path.value.text;
        if (path.tempFilesBeside && text && *text) removeStaleTempFiles(text);
      },
      nullptr);
}

}  // namespace nw
