// The exit statuses of the programs.
#pragma once

namespace nw {

constexpr int kExitOk = 0;       // the command did its job
constexpr int kExitFailure = 1;  // a failure, reported with the error signal
constexpr int kExitUsage = 2;    // the command line was not understood
// check answered its letter and deleted it, but the deletion could not be
// flushed to disk: reported as a failure, yet the letter is dealt with, and
// a retry would answer it twice.
constexpr int kExitDoneNotFlushed = 3;

}  // namespace nw
