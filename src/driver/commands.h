// The table of the program's commands: what the command line names, what
// the usage text says of it, and what runs it.
#pragma once

#include <cstddef>

#include "driver/run_state.h"

namespace nw {

struct Command {
  const char* name;   // the command word, matched in either case; the log's name of the run
  const char* usage;  // its line of the usage text, after the program's name
  int operands;       // the words the command needs after its name
  bool logs;          // whether the run writes the log (status writes nothing)
  // Runs the command with its operands for the run; the exit status.
  int (*run)(RunState& run, char** operands);
};

// Every command, in the order of the usage text.
extern const Command kCommands[];
extern const size_t kCommandCount;

// The command that word names, or null.
const Command* findCommand(const char* word);

}  // namespace nw
