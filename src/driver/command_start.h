// The start that every command shares: the configuration and the data file
// named after the program, read into the node's state.
#pragma once

#include <cstdint>
#include <vector>

#include "base/outcome.h"
#include "base/str.h"
#include "platform/lock.h"
#include "register/node_state.h"

namespace nw {

// Reads the configuration file (selfPath with the configuration extension)
// into node with readCfg, reporting what it finds wrong, then names dataName
// after the data file (selfPath with the data extension) and merges it with
// readDat, whose outcome goes to *dataRead (see readDat: ENOENT for a data
// file that does not exist, 0 for one cut short within its head), and
// recordNumbers the point numbers of the records read. The log that the
// configuration names is opened once it has been read (driver/run_log.h).
// With lock given (the commands that write the register), the register's
// lock file beside the data file is locked before the data file is read and
// stays locked while the lock lives: the command holds it to its end, so
// that no other run reads the register in between (platform/lock.h). A lock
// that another run still holds after registerLockWaitMs, or one that cannot
// be taken, ends the command.
// A run that acts as root uses none of these files (nor the serial file, the
// lock file, nor any path that a keyword of the configuration names: the
// log, the point list, the segment, the netmail directory; see
// forEachConfiguredPath) when another user could change it (usableAsRoot).
// Something other than a regular file at the serial file's name ends the
// command too.
// True when the command may go on; false when it must end: the failure has
// been reported and the error signal sounded, and no file has been touched.
bool startCommand(const char* selfPath, NodeState& node, DosStr& dataName, Outcome* dataRead,
                  std::vector<int16_t>* recordNumbers = nullptr, RegisterLock* lock = nullptr);

// True when the data file that startCommand could not read is one that no
// register was lost with: none exists, or it is cut short within its head.
// Anything else (no permission, a read error, no regular file) is a register
// that is there but cannot be read.
bool dataFileMissing(const Outcome& dataRead);

// Reports that the data file could not be read ("Can not read DAT file", or
// that it is no regular file), with the system's reason for the log.
void reportUnreadData(const DosStr& dataName, const Outcome& dataRead);

// Reports that the register could not be written to the data file
// ("Can not create data file", or its cause), with the system's reason for
// the log; the old file is as it was.
void reportUnwrittenData(const DosStr& dataName, const Outcome& dataWritten);

// True when this run may use the file or directory at path: always, unless
// the run acts as root and another user could change it (platform/run_as.h);
// then false, the failure reported. Null and empty paths are usable.
bool usableAsRoot(const char* path);

// Removes the temporary files that ended runs left beside the data file
// dataName and beside each configured path that runs write them beside (the
// segment; see forEachConfiguredPath), as removeStaleTempFiles does; the
// files of runs still at work stay. The commands that write call it once started; the
// message writer clears the netmail directory itself, in the listing that
// numbers the first message of a run.
void removeLeftovers(const Settings& settings, const DosStr& dataName);

}  // namespace nw
