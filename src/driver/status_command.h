// The status command: the register at a glance, before a send.
#pragma once

#include "driver/run_state.h"

namespace nw {

// Reads the point list for the node that the start read into run, and shows
// on standard output, as a table, every configured point: its kind (always listed, or dated: listed
// while its last accepted letter is at most DAY days old), the day of that letter and its age,
// whether the segment that send would build now lists it, and in how many
// days it drops out. Then the configured points that the data file lacks
// and the records of points no longer configured, each with the remedy, and
// the stored checksum beside the one of the segment as send would build it
// now. Writes no file. Returns an exit status: kExitOk when shown;
// kExitFailure after the failure has been reported as send reports it
// (configuration, data file, point list) with the error signal.
int runStatus(RunState& run, char** operands);

}  // namespace nw
