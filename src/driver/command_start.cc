#include "driver/command_start.h"

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/error_signal.h"
#include "base/report.h"
#include "driver/exit_status.h"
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
// dataName (see startCommand); false when the command must end, the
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

namespace {

void ignoreConfigFinding(const ConfigFinding&, void*) {}

// A run that could not take the lock still logs why, in the log that the
// configuration names, when that can be found: the configuration is read for
// that alone (not to work on; what is wrong with it is for a run with the
// lock to report), and only where a run as root may use it.
void logWithoutLock(const NodeFiles& files) {
  ChangeablePart part;
  NodeState scratch;
  const char* logPath = nullptr;
  if (files.fits && !changeableByOthers(files.config.c_str(), &part)) {
    readCfg(files.config, scratch, ignoreConfigFinding, nullptr);
    logPath = scratch.settings.logPath.text;
    if (logPath && *logPath && changeableByOthers(logPath, &part)) logPath = nullptr;
  }
  openRunLog(logPath);
}

// Takes the register's lock into run.lock, before anything is read (see
// startCommand); false when the command must end, the failure reported.
bool takeLock(RunState& run) {
  const NodeFiles& files = run.files;
  if (!usableAsRoot(files.lock.c_str()) || !lockRegister(files.lock, files.data, run.lock)) {
    logWithoutLock(files);
    return false;
  }
  return true;
}

// Reads the configuration into run.node and opens the log that it names,
// then judges the node's paths and reads the data file as needs say; false
// when the command must end, the failure reported.
bool readNode(RunState& run, const CommandNeeds& needs) {
  const NodeFiles& files = run.files;
  NodeState& node = run.node;
  Outcome configRead = readCfg(files.config, node, reportConfigFinding, nullptr);
  const Settings& settings = node.settings;
  // The log that the configuration names also takes what its reading
  // reported, as far as it was read.
  if (!usableAsRoot(settings.logPath.text)) {
    openRunLog(nullptr);
    return false;
  }
  openRunLog(settings.logPath.text);
  if (!configRead.done) return false;
  if (!nodePathsUsable(settings, files.data)) return false;
  run.dataRead = readDat(files.data, node.points, needs.recordNumbers ? &run.records : nullptr);
  return true;
}

// True when the data file that the start read, or could not read, is one
// that a command with that need takes.
bool dataFileTaken(const Outcome& dataRead, DataFileNeed need) {
  switch (need) {
    case DataFileNeed::kRequired:
      return dataRead.done;
    case DataFileNeed::kOptional:
      break;
  }
  return dataRead.done || dataFileMissing(dataRead);
}

// Reports that the data file could not be read ("Can not read DAT file", or
// that it is no regular file), with the system's reason for the log.
void reportUnreadData(const DosStr& dataName, const Outcome& dataRead) {
  reportFileFailure(dataRead.error, "Can not read DAT file %s\n", dataName.c_str());
}

// Removes the temporary files that ended runs left beside the data file and
// the lock file, and beside each configured path that runs write them beside
// (the segment; see forEachConfiguredPath), as removeStaleTempFiles does; the
// files of runs still at work stay. The message writer clears the netmail
// directory itself, in the listing that numbers the first message of a run.
void removeLeftovers(const Settings& settings, const NodeFiles& files) {
  // A run that ended while it put a new lock file in place left one beside
  // the lock. The files of one directory are found in one listing.
  std::vector<std::string> bases = {files.data.text, files.lock.text};
  forEachConfiguredPath(
      settings,
      [](const ConfiguredPath& path, void* context) {
        const char* text = path.value.text;
        if (path.tempFilesBeside && text && *text)
          static_cast<std::vector<std::string>*>(context)->push_back(text);
      },
      &bases);
  removeStaleTempFiles(bases);
}

// Starts the log of a command that writes; it tells once whose rights the
// run uses when it took them on.
void beginCommandLog(const std::string& self, const NodeUser& user, const char* command) {
  // The log names the program as it was started, like the files beside it.
  beginRunLog(logProgramName(self.c_str()), command);
  if (user.outcome == NodeUser::kTakenOn)
    reportNote(kLogDetail, "running as %s, the owner of %s\n", user.name.c_str(),
               user.directory.c_str());
}

}  // namespace

bool startCommand(RunState& run, const Command& command, char** operands) {
  // The command line is judged before any file is opened.
  if (command.judgeOperands && !command.judgeOperands(operands)) return false;
  const CommandNeeds& needs = command.needs;
  const NodeFiles& files = run.files;
  if (!files.named) {
    reportFailure("Not enough memory\n");
    return false;
  }
  // A name that the build cannot hold is not opened: it could only name
  // another file. The lock file's name, like the configuration's, comes from
  // the program's path alone: the lock is taken before anything is read.
  if (!files.fits) {
    if (needs.lock) {
      reportFailure("Can not open lock file %s\n", files.lock.c_str());
      logWithoutLock(files);
    } else {
      reportFailure("Can not open config %s\n", files.config.c_str());
    }
    return false;
  }
  // The configuration's path is judged first, as every run judges it.
  if (!usableAsRoot(files.config.c_str())) {
    openRunLog(nullptr);
    return false;
  }
  if (needs.lock && !takeLock(run)) return false;
  if (!readNode(run, needs)) return false;
  // The serials of the run's messages start from the clock as it holds the
  // lock, above those of every run that held it before (msg_writer.h).
  if (needs.lock) run.netmail.seedSerial();
  // A register that is there but cannot be read is never written over, nor
  // judged without.
  if (!dataFileTaken(run.dataRead, needs.dataFile)) {
    reportUnreadData(files.data, run.dataRead);
    if (command.dataRefused) command.dataRefused(operands);
    return false;
  }
  if (needs.leftovers) removeLeftovers(run.node.settings, files);
  return true;
}

int runCommand(const Command& command, RunState& run, const NodeUser& user, char** operands) {
  if (command.logs) beginCommandLog(run.selfPath, user, command.name);
  int status = startCommand(run, command, operands) ? command.run(run, operands) : kExitFailure;
  // Output that could not be written is a failure, told by the log.
  if (!standardOutputWritten() && status == kExitOk) status = kExitFailure;
  endRunLog();
  run.netmail.endSerials();
  return status;
}

bool dataFileMissing(const Outcome& dataRead) {
  return !dataRead.done && (dataRead.error == ENOENT || dataRead.error == 0);
}

void reportUnwrittenData(const DosStr& dataName, const Outcome& dataWritten) {
  reportFileFailure(dataWritten.error, "Can not create data file %s\n", dataName.c_str());
}

}  // namespace nw
