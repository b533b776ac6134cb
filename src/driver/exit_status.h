// The exit statuses of the programs.
#pragma once

namespace nw {

constexpr int kExitOk = 0;       // the command did its job
constexpr int kExitFailure = 1;  // a failure, reported with the error signal
constexpr int kExitUsage = 2;    // the command line was not understood

}  // namespace nw
