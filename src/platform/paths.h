// File-name conventions of the build: extensions, the directory rule, and
// absolute paths.
#pragma once

#include <string>

namespace nw {

// The extensions of the configuration and data files beside the program.
extern const char* const kCfgExt;
extern const char* const kDatExt;

// dir followed by the separator, unless dir already ends where a file name
// may follow directly.
std::string withDirSeparator(const char* dir);

// path made absolute against the working directory; unchanged when it is
// absolute already or the working directory cannot be read.
std::string absolutePath(const char* path);

}  // namespace nw
