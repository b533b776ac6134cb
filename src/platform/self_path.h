// The program's own path, from which the names of its configuration and data
// files are made.
#pragma once

#include <string>

namespace nw {

// The full path that the program was started by. Symbolic links are not
// resolved: a link named X finds the files of X beside the link.
std::string programPath(const char* argv0);

}  // namespace nw
