// For the files of this directory only: the system's part of the path rules
// of paths.h. paths.cc holds the steps that every system takes in the same
// way; paths-posix.cc and paths-win32.cc give the system's rules below.
#pragma once

#include <string>

namespace nw {

// The separator that the system writes between a directory and a name.
extern const char kDirSeparator;

// Whether a file name may follow a directory that ends in last directly,
// with no separator between ('/' on POSIX; '\\' and a drive's ':' on Windows).
bool namesFollowDirectly(char last);

// Whether path is absolute as the system takes it.
bool isAbsolutePath(const char* path);

// path without the leading parts that name the working directory itself
// where the system drops them ("./" on POSIX); path as given elsewhere.
const char* pastWorkingDirectoryParts(const char* path);

// The working directory; false when it cannot be read.
bool workingDirectory(std::string& dir);

}  // namespace nw
