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

// The data file, the serial file beside it, and the files and
// directories that the configuration names (forEachConfiguredPath): all
// usable as root, each reported when not.
bool nodePathsUsable(const Settings& settings, const DosStr& dataName) {
  DosStr serialName = dataName.text;
  serialName.setExt(kSerialExt);  // of the same directory and base name: it fits
  // The lock file's path is judged before the lock is taken, and not again:
  // nothing but the lock opens that file (platform/lock.h).
  bool usable = true;
  for (const char* path : {dataName.text, serialName.text})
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

// Takes the register's lock at lockName, the lock file of the data file
// dataName (see startLockedCommand); false when the command must end, the
// failure reported.
bool lockRegister(const DosStr& lockName, const DosStr& dataName, RegisterLock& lock) {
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
      if (lock.holder() > 0) {
        reportFailure(
            "Data file %s is busy: another run has held its lock %s for %s (process %ld)\n",
            dataName.c_str(), lockName.c_str(), wait, lock.holder());
      } else {
        reportFailure("Data file %s is busy: another run has held its lock %s for %s\n",
                      dataName.c_str(), lockName.c_str(), wait);
      }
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
                  std::vector<int16_t>* recordNumbers) {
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
  *dataRead = readDat(dataName, node.points, recordNumbers);
  return true;
}

namespace {

void ignoreConfigFinding(const ConfigFinding&, void*) {}

// A run that could not take the lock still logs why, in the log that the
// configuration names, when that can be found: the configuration is read for
// that alone (not to work on; what is wrong with it is for a run with the
// lock to report), and only where a run as root may use it.
void logWithoutLock(const char* selfPath) {
  DosStr configName = selfPath;
  ChangeablePart part;
  NodeState scratch;
  const char* logPath = nullptr;
  if (configName.setExt(kCfgExt) && !changeableByOthers(configName.c_str(), &part)) {
    readCfg(configName, scratch, ignoreConfigFinding, nullptr);
    logPath = scratch.settings.logPath.text;
    if (logPath && *logPath && changeableByOthers(logPath, &part)) logPath = nullptr;
  }
  openRunLog(logPath);
}

}  // namespace

bool startLockedCommand(RunState& run, DosStr& dataName, Outcome* dataRead,
                        std::vector<int16_t>* recordNumbers) {
  *dataRead = Outcome::failure(0);
  // The lock file's name, like the configuration's, comes from the
  // program's path alone: the lock is taken before anything is read.
  DosStr lockName = run.selfPath.c_str();
  dataName = run.selfPath.c_str();
  if (lockName.isNull() || dataName.isNull()) {
    reportFailure("Not enough memory\n");
    return false;
  }
  // A name that the build cannot hold is not opened: it could only name
  // another file.
  if (!lockName.setExt(kLockExt) || !dataName.setExt(kDatExt)) {
    reportFailure("Can not open lock file %s\n", lockName.c_str());
    logWithoutLock(run.selfPath.c_str());
    return false;
  }
  // The configuration's path is judged first, as every run judges it.
  DosStr configName = run.selfPath.c_str();
  if (configName.setExt(kCfgExt) && !usableAsRoot(configName.c_str())) {
    openRunLog(nullptr);
    return false;
  }
  if (!usableAsRoot(lockName.c_str()) || !lockRegister(lockName, dataName, run.lock)) {
    logWithoutLock(run.selfPath.c_str());
    return false;
  }
  if (!startCommand(run.selfPath.c_str(), run.node, dataName, dataRead, recordNumbers))
    return false;
  // The serials of the run's messages start from the clock as it holds the
  // lock, above those of every run that held it before (msg_writer.h).
  run.netmail.seedSerial();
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
  // A run that ended while it put a new lock file in place.
  DosStr lockName = dataName.text;
  if (lockName.setExt(kLockExt)) removeStaleTempFiles(lockName.text);
  forEachConfiguredPath(
      settings,
      [](const ConfiguredPath& path, void*) {
        const char* text = path.value.text;
        if (path.tempFilesBeside && text && *text) removeStaleTempFiles(text);
      },
      nullptr);
}

}  // namespace nw
