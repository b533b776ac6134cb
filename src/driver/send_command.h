// The send command: builds the node's segment of the point list and sends it
// to the point list coordinator when it has changed.
#pragma once

#include "driver/run_state.h"

namespace nw {

// Sends the segment of the node that the start read into run when it has
// changed; the exit status.
int runSend(RunState& run, char** operands);

// send's work, but the segment is sent even when its checksum is the one
// sent last: the coordinator lost it, or asked for it again.
int runResend(RunState& run, char** operands);

}  // namespace nw
