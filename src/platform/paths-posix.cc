#include <unistd.h>

#include <climits>

#include "platform/paths.h"
#include "platform/paths_system.h"

namespace nw {

// File names are case-sensitive here, and lower case is the convention.
const char* const kCfgExt = "cfg";
const char* const kDatExt = "dat";
const char* const kSerialExt = "sid";
const char* const kLockExt = "lck";
const char* const kMemoryExt = "mem";
const char* const kNoticeFileName = "nodeward.ntc";

const bool kUnifyDirSeparators = false;

const char kDirSeparator = '/';

bool namesFollowDirectly(char last) {
  return last == '/';
}

bool isAbsolutePath(const char* path) {
  return path[0] == '/';
}

// "./name" is the name in the working directory.
const char* pastWorkingDirectoryParts(const char* path) {
  while (path[0] == '.' && path[1] == '/') {
    path += 2;
    while (path[0] == '/')
      ++path;
  }
  return path;
}

bool workingDirectory(std::string& dir) {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return false;
  dir = cwd;
  return true;
}

}  // namespace nw
