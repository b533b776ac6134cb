// The process entry: the command line and the dispatch to a command
// (driver/commands.h); the exit statuses are those of driver/exit_status.h.
#pragma once

namespace nw {

int runNodeward(int argc, char** argv);

}  // namespace nw
