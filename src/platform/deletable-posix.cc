#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/deletable.h"
#include "platform/regular_file-posix.h"

namespace nw {

namespace {

// The directory that holds path's last name ("." when it has none).
std::string directoryOf(const char* path) {
  std::string text = path;
  size_t slash = text.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : text.substr(0, slash);
}

#if defined(STATX_ATTR_IMMUTABLE) && defined(STATX_ATTR_APPEND)
// True when the file system keeps the attribute bits of path (no link
// followed) and one of mask is set; false when it has none of them or cannot
// tell.
bool hasAttribute(const char* path, unsigned long long mask) {
  struct statx info;
  if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) != 0) return false;
  return (info.stx_attributes & info.stx_attributes_mask & mask) != 0;
}
#endif

}  // namespace

bool canDeleteFile(const char* path) {
  struct stat file;
  if (lstat(path, &file) != 0) return false;
  std::string dir = directoryOf(path);
  // Deleting a name is writing its directory, which must also be searched.
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  struct stat holder;
  if (stat(dir.c_str(), &holder) != 0) return false;
  uid_t self = effectiveUser();
  if ((holder.st_mode & S_ISVTX) && self != 0 && self != file.st_uid && self != holder.st_uid) {
    errno = EPERM;
    return false;
  }
#if defined(STATX_ATTR_IMMUTABLE) && defined(STATX_ATTR_APPEND)
  // Not even root deletes an immutable or append-only file, nor a name in an
  // append-only directory.
  if (hasAttribute(path, STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND) ||
      hasAttribute(dir.c_str(), STATX_ATTR_APPEND)) {
    errno = EPERM;
    return false;
  }
#endif
  return true;
}

}  // namespace nw
