#include "platform/paths.h"

#include "platform/paths_system.h"

namespace nw {

std::string withDirSeparator(const char* dir) {
  std::string result(dir ? dir : "");
  if (result.empty() || !namesFollowDirectly(result.back())) result += kDirSeparator;
  return result;
}

std::string absolutePath(const char* path) {
  if (!path || isAbsolutePath(path)) return std::string(path ? path : "");
  path = pastWorkingDirectoryParts(path);
  std::string result;
  if (!workingDirectory(result)) return std::string(path);
  if (result.empty() || result.back() != kDirSeparator) result += kDirSeparator;
  return result + path;
}

}  // namespace nw
