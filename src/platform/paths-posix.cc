#include <unistd.h>

#include <climits>
#include <cstring>

#include "platform/paths.h"

namespace nw {

// File names are case-sensitive here, and lower case is the convention.
const char* const kCfgExt = "cfg";
const char* const kDatExt = "dat";
const char* const kSerialExt = "sid";
const char* const kLockExt = "lck";
const char* const kMemoryExt = "mem";
const char* const kNoticeFileName = "nodeward.ntc";

const bool kUnifyDirSeparators = false;

std::string withDirSeparator(const char* dir) {
  std::string result(dir ? dir : "");
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

std::string absolutePath(const char* path) {
  if (!path || path[0] == '/') return std::string(path ? path : "");
  // "./name" is the name in the working directory.
  while (path[0] == '.' && path[1] == '/') {
    path += 2;
    while (path[0] == '/')
      ++path;
  }
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return std::string(path);
  std::string result(cwd);
  if (result.back() != '/') result += '/';
  return result + path;
}

}  // namespace nw
