/*
 * Finds the program's full path from argument 0. A name with a slash is made absolute, a bare one
 * is looked up along PATH, and /proc/self/exe, whose answer has symbolic links resolved, serves
 * only when neither gives a path.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "platform/self_path.h"

namespace nw {

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string executableFromSystem() {
  char buffer[PATH_MAX];
  ssize_t len = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (len <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(len));
}

}  // namespace

std::string programPath(const char* argv0) {
  if (argv0 && std::strchr(argv0, '/')) return absolutePath(argv0);
  if (argv0 && *argv0) {
    const char* path = std::getenv("PATH");
    while (path) {
      const char* end = std::strchr(path, ':');
      std::string dir = end ? std::string(path, end) : std::string(path);
      // An empty entry means the current directory: "/bin:" tries /bin, then ".".
      if (dir.empty()) dir = ".";
      std::string candidate = dir + "/" + argv0;
      if (isExecutableFile(candidate)) return absolutePath(candidate.c_str());
      path = end ? end + 1 : nullptr;
    }
  }
  return executableFromSystem();
}

}  // namespace nw
