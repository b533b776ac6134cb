// The seen command: records a point's last letter by hand, for a letter that
// went astray, as an accepted letter would record it.
#pragma once

#include "driver/run_state.h"

namespace nw {

// Records the day operands[1] (YYYY-MM-DD, today when null; never a day after
// today) as the day of point operands[0]'s last letter, and writes the
// register as check writes it. An unknown point writes nothing. The exit
// status.
int runSeen(RunState& run, char** operands);

// Judges seen's operands before its start: false for a bad point number or a
// bad date, the failure reported.
bool judgeSeenOperands(char** operands);

}  // namespace nw
