// The process entry: the command line, the usage text and the dispatch.
#pragma once

namespace nw {

// Exit statuses.
constexpr int kExitOk = 0;       // the command did its job
constexpr int kExitFailure = 1;  // a failure, reported with the error signal
constexpr int kExitUsage = 2;    // the command line was not understood

int runNodeward(int argc, char** argv);

}  // namespace nw
