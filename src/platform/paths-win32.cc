#include <direct.h>

#include <cstdlib>

#include "platform/paths.h"
#include "platform/paths_system.h"

namespace nw {

// DOS names: the system folds case, and upper case is the convention.
const char* const kCfgExt = "CFG";
const char* const kDatExt = "DAT";
const char* const kSerialExt = "SID";
const char* const kLockExt = "LCK";
const char* const kMemoryExt = "MEM";
const char* const kNoticeFileName = "NODEWARD.NTC";

const bool kUnifyDirSeparators = true;

const char kDirSeparator = '\\';

// "C:" names the current directory of drive C, and "" becomes "\", the root
// of the current drive; only ':' and '\' let a file name follow directly.
bool namesFollowDirectly(char last) {
  return last == ':' || last == '\\';
}

bool isAbsolutePath(const char* path) {
  if (path[0] == '\\' || path[0] == '/') return true;
  char letter = path[0];
  bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  return isLetter && path[1] == ':';
}

const char* pastWorkingDirectoryParts(const char* path) {
  return path;
}

bool workingDirectory(std::string& dir) {
  char* cwd = _getcwd(nullptr, 0);
  if (!cwd) return false;
  dir = cwd;
  std::free(cwd);
  return true;
}

}  // namespace nw
