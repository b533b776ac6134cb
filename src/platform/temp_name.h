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

}  // namespace nw
