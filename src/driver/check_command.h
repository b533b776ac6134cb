// The check command: handles one stored letter from a point.
#pragma once

namespace nw {

// Runs the command on the message file letterPath for the program at selfPath
// (its configuration and data file lie beside it). Returns an exit status
// from driver/entry.h.
int runCheck(const char* selfPath, const char* letterPath);

}  // namespace nw
