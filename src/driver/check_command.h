// The check command: handles one stored letter from a point.
#pragma once

#include "driver/run_state.h"

namespace nw {

// Handles the message file operands[0] for the node that the start read into
// run; the exit status.
int runCheck(RunState& run, char** operands);

// Logs that the letter operands[0] stays for a later run: the start refused
// the data file.
void keepCheckedLetter(char** operands);

}  // namespace nw
