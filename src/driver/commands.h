// The table of the program's commands: what the command line names, what
// the usage text says of it, what the run needs before the command's own
// work, and what does that work. The dispatch (runCommand,
// driver/command_start.h) makes the start that a row asks for once, and the
// command begins at its own work.
#pragma once

#include <cstddef>

#include "driver/run_state.h"

namespace nw {

// How a command takes the node's data file, read by the start into the
// run's node. A data file that is there but cannot be read (no permission, a
// read error, no regular file) ends every command: it holds a register that
// the command must not write over, nor judge without.
enum class DataFileNeed {
  kRequired,  // none there, or one cut short within its head, ends the command too
  kOptional,  // none there is normal: the command goes on with the configuration alone
};

// What a command needs before its own work.
struct CommandNeeds {
  // The register's lock, taken before anything is read and held to the end
  // of the run; the serials of the run's messages start once it is held.
  bool lock;
  DataFileNeed dataFile;
  // The point numbers of the data file's records, into run.records.
  bool recordNumbers;
  // The temporary files that ended runs left are removed (removeLeftovers).
  bool leftovers;
};

struct Command {
  const char* name;   // the command word, matched in either case; the log's name of the run
  const char* usage;  // its line of the usage text, after the program's name
  int operands;       // the words the command needs after its name
  bool logs;          // whether the run writes the log (status writes nothing)
  CommandNeeds needs;
  // Judges the operands before the start opens any file; false when the
  // command ends there, the failure reported. Null: nothing to judge.
  bool (*judgeOperands)(char** operands);
  // What the command adds to the log when its start refuses the data file,
  // after the failure; null for nothing.
  void (*dataRefused)(char** operands);
  // The command's own work, once the start is made; the exit status
  // (driver/exit_status.h).
  int (*run)(RunState& run, char** operands);
};

// Every command, in the order of the usage text.
extern const Command kCommands[];
extern const size_t kCommandCount;

// The command that word names, or null.
const Command* findCommand(const char* word);

}  // namespace nw
