// The send command: builds the node's segment of the point list and sends it
// to the point list coordinator when it has changed.
#pragma once

#include "driver/run_state.h"

namespace nw {

// Runs the command for the program at run.selfPath (its configuration and data
// file lie beside it). Returns an exit status (driver/exit_status.h).
int runSend(RunState& run);

// send's work, but the segment is sent even when its checksum is the one
// sent last: the coordinator lost it, or asked for it again.
int runResend(RunState& run);

}  // namespace nw
