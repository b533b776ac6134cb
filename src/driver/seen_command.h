// The seen command: records a point's last letter by hand, for a letter that
// went astray, as an accepted letter would record it.
#pragma once

#include "driver/run_state.h"

namespace nw {

// Records day (YYYY-MM-DD, today when null; never a day after today) as the
// day of point pointText's last letter, and writes the register as check
// writes it. An unknown point or a bad date writes nothing. The exit status.
int runSeen(RunState& run, const char* pointText, const char* dayText);

}  // namespace nw
