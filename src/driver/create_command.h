// The create command: writes the point data file from the configuration.
#pragma once

#include "driver/run_state.h"

namespace nw {

// Writes the data file anew from the configuration and any old data file that
// the start read into run: every configured point in configuration
// order, with the day the old file gave it (today for a new point), and the
// old stored CRC (0 without an old file). Prints nothing on success. Returns
// an exit status: kExitOk, or kExitFailure after a reported failure.
int runCreate(RunState& run, char** operands);

}  // namespace nw
