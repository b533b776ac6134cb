// The names of temporary files: BASE.PID-N.tmp beside the file they become
// (see files.h), made and read by the same rule on every build.
#pragma once

#include <string>

namespace nw {

// base + "." + pid + "-" + count + ".tmp", the numbers in decimal.
std::string tempFileName(const std::string& base, unsigned long pid, unsigned count);

// True when name (a bare file name) is stem + ".PID-N.tmp" with PID and N
// decimal numbers and PID from 1 to 2^31 - 1; pid then holds PID.
bool isTempFileOf(const char* name, const std::string& stem, unsigned long* pid);

// The name of this run's next temporary file beside base: tempFileName with
// this process's id and the run's next count. From then on the run counts as
// one that has made a temporary file (see isLeftoverOf).
std::string nextTempFileName(const std::string& base);

// True when a temporary file that the run numbered owner made may be
// removed: that run has ended. A file with this run's own id is a leftover of
// an ended run that had the id before, until this run has made one itself.
bool isLeftoverOf(unsigned long owner);

}  // namespace nw
