// The start that every command shares: the configuration and the data file
// named after the program, read into the settings and the register.
#pragma once

#include "base/str.h"

namespace nw {

// Reads the configuration file (selfPath with the configuration extension)
// with readCfg, then names dataName after the data file (selfPath with the
// data extension) and merges it with readDat, whose result goes to
// *datResult (0 read, 1 missing or unreadable), and removes the temporary
// files that ended runs left beside the data file and beside the segment
// (removeStaleTempFiles). Returns 0 when the command
// may go on; 1 when it must end: the failure has been reported and the error
// signal sounded, and no file has been touched.
int startCommand(const char* selfPath, DosStr& dataName, int* datResult);

}  // namespace nw
