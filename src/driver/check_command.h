// The check command: handles one stored letter from a point.
#pragma once

#include "driver/run_state.h"

namespace nw {

// Runs the command on the message file letterPath for the program at run.selfPath
// (its configuration and data file lie beside it). Returns an exit status
// (driver/exit_status.h).
int runCheck(RunState& run, const char* letterPath);

}  // namespace nw
