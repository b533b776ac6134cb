#include <direct.h>

#include <cstdlib>

#include "platform/paths.h"

namespace nw {

// DOS names: the system folds case, and upper case is the convention.
const char* const kCfgExt = "CFG";
const char* const kDatExt = "DAT";
const char* const kSerialExt = "SID";
const char* const kLockExt = "LCK";
const char* const kMemoryExt = "MEM";
const char* const kNoticeFileName = "NODEWARD.NTC";

const bool kUnifyDirSeparators = true;

// "C:" names the current directory of drive C, and "" becomes "\", the root
// of the current drive; only ':' and '\' let a file name follow directly.
std::string withDirSeparator(const char* dir) {
  std::string result(dir ? dir : "");
  if (result.empty() || (result.back() != ':' && result.back() != '\\')) result += '\\';
  return result;
}

namespace {

bool isAbsolute(const char* path) {
  if (path[0] == '\\' || path[0] == '/') return true;
  char letter = path[0];
  bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  return isLetter && path[1] == ':';
}

}  // namespace

std::string absolutePath(const char* path) {
  if (!path || isAbsolute(path)) return std::string(path ? path : "");
  char* cwd = _getcwd(nullptr, 0);
  if (!cwd) return std::string(path);
  std::string result(cwd);
  std::free(cwd);
  if (result.empty() || result.back() != '\\') result += '\\';
  return result + path;
}

}  // namespace nw
