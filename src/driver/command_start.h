// The start that every command shares: the configuration and the data file
// named after the program, read into the node's state.
#pragma once

#include <cstdint>
#include <vector>

#include "base/outcome.h"
#include "base/str.h"
#include "driver/run_state.h"
#include "register/node_state.h"

namespace nw {

// Reads the configuration file (selfPath with the configuration extension)
// into node with readCfg, reporting what it finds wrong, then names dataName
// after the data file (selfPath with the data extension) and merges it with
// readDat, whose outcome goes to *dataRead (see readDat: ENOENT for a data
// file that does not exist, 0 for one cut short within its head), and
// recordNumbers the point numbers of the records read. The log that the
// configuration names is opened once it has been read (driver/run_log.h).
// A run that acts as root uses none of these files (nor the serial file, the
// lock file, nor any path that a keyword of the configuration names: the
// log, the point list, the segment, the netmail directory; see
// forEachConfiguredPath) when another user could change it (usableAsRoot).
// Something other than a regular file at the serial file's name ends the
// command too.
// True when the command may go on; false when it must end: the failure has
// been reported and the error signal sounded, and no file has been touched.
bool startCommand(const char* selfPath, NodeState& node, DosStr& dataName, Outcome* dataRead,
                  std::vector<int16_t>* recordNumbers = nullptr);

// The start of a command that writes the register (create, check, send):
// it takes the register's lock into run.lock first (the lock file beside
// the program, selfPath with the lock extension, judged by usableAsRoot
// before it is opened), and only then reads the configuration and the data
// file as startCommand does and seeds the serials of the run's messages
// (the serial file is read under the lock too). The lock stays held while
// run lives: to the end of the run, past the serial file's last write, so
// that no other run reads the register or the serials in between
// (platform/lock.h). A lock that another run still holds after
// registerLockWaitMs, or one that cannot be taken, ends the command; its
// failure still goes to the log that the configuration names, where that can
// be found. True when the command may go on, as for startCommand.
bool startLockedCommand(RunState& run, DosStr& dataName, Outcome* dataRead,
                        std::vector<int16_t>* recordNumbers = nullptr);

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
// dataName, its lock file, and each configured path that runs write them
// beside (the segment; see forEachConfiguredPath), as removeStaleTempFiles
// does; the files of runs still at work stay. The commands that write call it
// once started; the
// message writer clears the netmail directory itself, in the listing that
// numbers the first message of a run.
void removeLeftovers(const Settings& settings, const DosStr& dataName);

}  // namespace nw
