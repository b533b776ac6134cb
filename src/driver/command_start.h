// The run of a command, the same for every one: the log, and the start that
// its row of the command table asks for (driver/commands.h) before its own
// work.
#pragma once

#include "base/outcome.h"
#include "base/str.h"
#include "driver/commands.h"
#include "driver/run_state.h"
#include "platform/run_as.h"
#include "register/node_state.h"

namespace nw {

// Runs command with its operands: begins the run's log for a command that
// logs (telling once whose rights the run uses when it took them on, as
// user says), makes the start (startCommand), does the command's own work
// when the start is made, and ends the run: output that could not be written
// fails it, the log is closed, and the serials of the run's messages are
// kept for the next run, still under the lock. The exit status.
int runCommand(const Command& command, RunState& run, const NodeUser& user, char** operands);

// The start of command, as its row says, into run:
// - its operands judged (judgeOperands) before any file is opened;
// - with needs.lock, the register's lock taken into run.lock first (the lock
//   file run.files.lock, judged by usableAsRoot before it is opened), before
//   anything is read; it stays held while run lives, to the end of the run,
//   past the serial file's last write, so that no other run reads the
//   register or the serials in between (platform/lock.h). A lock that another
//   run still holds after registerLockWaitMs, or one that cannot be taken,
//   ends the command; its failure still goes to the log that the
//   configuration names, where that can be found;
// - the configuration (run.files.config) read into run.node with readCfg,
//   what it finds wrong reported, and the log that it names opened
//   (driver/run_log.h);
// - the data file (run.files.data) merged with readDat, its outcome in
//   run.dataRead, and with needs.recordNumbers the point numbers of its
//   records in run.records;
// - with needs.lock, the serials of the run's messages seeded as the lock is
//   held, above those of every run that held it before (msg_writer.h);
// - a data file that the command's DataFileNeed refuses reported ("Can not
//   read DAT file", or its cause), then the command's dataRefused, and the
//   command ended;
// - with needs.leftovers, the leftovers of ended runs removed.
// A run that acts as root uses none of the node's files (nor any path that a
// keyword of the configuration names: the log, the point list, the segment,
// the netmail directory; see forEachConfiguredPath) when another user could
// change it (usableAsRoot). Something other than a regular file at the
// serial file's name ends the command too.
// True when the command may go on; false when it must end: the failure has
// been reported and the error signal sounded, and no file has been touched.
bool startCommand(RunState& run, const Command& command, char** operands);

// True when the data file that the start could not read is one that no
// register was lost with: none exists, or it is cut short within its head.
// Anything else (no permission, a read error, no regular file) is a register
// that is there but cannot be read.
bool dataFileMissing(const Outcome& dataRead);

// Reports that the register could not be written to the data file
// ("Can not create data file", or its cause), with the system's reason for
// the log; the old file is as it was.
void reportUnwrittenData(const DosStr& dataName, const Outcome& dataWritten);

// True when this run may use the file or directory at path: always, unless
// the run acts as root and another user could change it (platform/run_as.h);
// then false, the failure reported. Null and empty paths are usable.
bool usableAsRoot(const char* path);

}  // namespace nw
