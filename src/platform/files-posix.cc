#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/regular_file-posix.h"
#include "platform/temp_name.h"

namespace nw {

namespace {

// Unnamed files need the kernel's O_TMPFILE and /proc/self/fd to give them
// a name later; the switch of the tests turns them off.
bool unnamedFilesAllowed() {
  static const bool allowed = [] {
    const char* named = std::getenv("NODEWARD_NAMED_TEMP_FILES");
    return !(named && *named) && access("/proc/self/fd", X_OK) == 0;
  }();
  return allowed;
}

std::string procPath(FILE* stream) {
  return "/proc/self/fd/" + std::to_string(fileno(stream));
}

// Flushes an open directory; a file system that cannot sync a directory
// (EINVAL) keeps its entries as it does anyway. False, errno holding the
// reason, when the flush failed: the entries may not be on disk.
bool syncOpenDirectory(int fd) {
  return fsync(fd) == 0 || errno == EINVAL;
}

}  // namespace

std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

const bool kCloseBeforeMove = false;

bool syncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = syncOpenDirectory(fd);
  int error = errno;
  close(fd);
  errno = error;
  return synced;
}

// A run held to root's rules follows only the links that they allow.
std::string followLink(const char* path) {
  NodeName where;
  if (!where.find(path, true)) return path;
  if (where.noFollow()) return where.followedLink() ? where.path() : std::string(path);
  struct stat info;
  if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* target = realpath(path, nullptr);
  if (!target) return path;
  std::string resolved = target;
  std::free(target);
  return resolved;
}

namespace {

// The refusal of what is no regular file, as errno gives it.
int notRegularError(mode_t mode) {
  return S_ISDIR(mode) ? EISDIR : kNotRegularFile;
}

}  // namespace

int openRegularFile(const char* path, int flags) {
  NodeName where;
  // In a directory held for the run (root's alone), a file that the open
  // neither empties (O_TRUNC) nor must make anew (O_EXCL, which a link of
  // root's at the name would answer before it is followed) is judged on
  // the descriptor opened, with no call to judge it first: opening it
  // changes nothing, it waits for nothing (O_NONBLOCK below), and what is
  // judged is what is used.
  bool onDescriptor = !(flags & (O_TRUNC | O_EXCL));
  if (!(onDescriptor ? where.findToOpen(path) : where.find(path, true))) return -1;
  // A FIFO opened for writing with no reader fails at once instead of
  // waiting for one (and one opened for reading does not wait for a writer).
  int opened = flags | where.noFollow() | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = openat(where.dir(), where.name(), opened, 0666);
  if (fd < 0 && errno != ENOENT && where.leftToOpen()) {
    // A link (which find follows where root's rules allow), or an open that
    // the system refused: found and judged as find does, for its reason.
    if (!where.find(path, true)) return -1;
    opened = flags | where.noFollow() | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    fd = openat(where.dir(), where.name(), opened, 0666);
  }
  if (fd < 0) {
    int error = errno;
    struct stat info;
    if (error == ENXIO && fstatat(where.dir(), where.name(), &info, 0) == 0 &&
        !S_ISREG(info.st_mode))
      error = notRegularError(info.st_mode);
    errno = error;
    return -1;
  }
  struct stat info;
  int error = 0;
  if (fstat(fd, &info) != 0) {
    error = errno;
  } else if (!where.fitOpened(info)) {
    error = EPERM;
  } else if (!S_ISREG(info.st_mode)) {
    error = notRegularError(info.st_mode);
  } else {
    // The file status flags are the ones it was opened with (F_SETFL takes
    // only those and ignores the rest): no need to ask for them first.
    if (fcntl(fd, F_SETFL, opened & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error != 0) {
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

namespace {

// Opens name as fopen does for mode (its "b" and "t" mean nothing here),
// but only a regular file: the descriptor is opened without waiting, its
// type checked, and only then made an ordinary blocking stream.
FILE* openRegular(const char* name, const char* mode) {
  bool update = std::strchr(mode, '+') != nullptr;
  int flags;
  switch (mode[0]) {
    case 'r':
      flags = update ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    default:
      errno = EINVAL;
      return nullptr;
  }
  if (std::strchr(mode, 'x')) flags |= O_EXCL;
  int fd = openRegularFile(name, flags);
  if (fd < 0) return nullptr;
  char streamMode[4] = {mode[0], update ? '+' : '\0', '\0', '\0'};
  FILE* stream = fdopen(fd, streamMode);
  if (!stream) {
    int error = errno;
    close(fd);
    errno = error;
  }
  return stream;
}

}  // namespace

FILE* openStream(const char* name, const char* mode) {
  if (!std::strchr(mode, 'u')) return openRegular(name, mode);
  char named[8];
  char unnamed[8];
  size_t n = 0, u = 0;
  for (const char* c = mode; *c && n + 1 < sizeof named; ++c) {
    if (*c == 'u') continue;
    named[n++] = *c;
    if (*c != 'x') unnamed[u++] = *c;
  }
  named[n] = unnamed[u] = '\0';
  if (unnamedFilesAllowed()) {
    NodeName dir;
    if (!dir.find(directoryOf(name).c_str(), true)) return nullptr;
    int fd = openat(dir.dir(), dir.name(), O_TMPFILE | O_RDWR | O_CLOEXEC | dir.noFollow(), 0666);
    if (fd >= 0) {
      FILE* stream = fdopen(fd, unnamed);
      if (!stream) close(fd);
      return stream;
    }
    // A file system without unnamed files: the named form.
  }
  return openRegular(name, named);
}

bool isSpecialFile(const char* path) {
  struct stat info;
  if (!path || stat(path, &info) != 0 || S_ISREG(info.st_mode)) return false;
  errno = notRegularError(info.st_mode);
  return true;
}

namespace {

// True when name is a temporary file of stem (see removeStaleTempFiles) in
// the directory listed, which then goes when its run has ended.
bool clearedIfStale(DIR* listing, const char* name, const std::string& stem) {
  unsigned long owner;
  if (!isTempFileOf(name, stem, &owner)) return false;
  if (!isLeftoverOf(owner)) return true;
  struct stat info;
  if (fstatat(dirfd(listing), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
    unlinkat(dirfd(listing), name, 0);
  return true;
}

}  // namespace

bool listMsgFiles(const std::string& dir, void (*onName)(const char*, void*), void* context,
                  const char* staleStem) {
  NodeName where;
  DIR* listing = where.find(dir.c_str(), true) ? where.openListing() : nullptr;
  if (!listing) return false;
  while (struct dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    if (staleStem && clearedIfStale(listing, name, staleStem)) continue;
    size_t len = std::strlen(name);
    if (name[0] == '.' || len < 4 || strcasecmp(name + len - 4, ".msg") != 0) continue;
    if (entry->d_type != DT_REG) {
      struct stat info;
      if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) continue;
      if (fstatat(dirfd(listing), name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
    }
    onName(name, context);
  }
  closedir(listing);
  return true;
}

bool isReadOnlyFile(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return false;
  // A file without any write permission counts as read-only also for a user
  // whom the system would let write it anyway (root).
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    errno = EACCES;
    return true;
  }
  // access gives the system's reason: EACCES, or EROFS on a file system
  // mounted read-only.
  return access(path, W_OK) != 0;
}

void removeStaleTempFiles(const std::string& given) {
  removeStaleTempFiles(std::vector<std::string>{given});
}

void removeStaleTempFiles(const std::vector<std::string>& given) {
  // A replacement is written beside the file that a link leads to. The
  // stems of each directory, in the order of its first base.
  std::vector<std::pair<std::string, std::vector<std::string>>> dirs;
  for (const std::string& path : given) {
    std::string base = followLink(path.c_str());
    std::string dir = directoryOf(base);
    auto at = std::find_if(dirs.begin(), dirs.end(),
                           [&dir](const auto& known) { return known.first == dir; });
    if (at == dirs.end()) at = dirs.insert(dirs.end(), {dir, {}});
    at->second.push_back(base.substr(base.find_last_of('/') + 1));
  }
  for (const auto& [dirPath, stems] : dirs) {
    NodeName dir;
    DIR* listing = dir.find(dirPath.c_str(), true) ? dir.openListing() : nullptr;
    if (!listing) continue;
    while (struct dirent* entry = readdir(listing))
      for (const std::string& stem : stems)
        if (clearedIfStale(listing, entry->d_name, stem)) break;
    closedir(listing);
  }
}

void removeTempFile(const std::string& tempPath) {
  NodeName temp;
  if (temp.find(tempPath.c_str(), false)) unlinkat(temp.dir(), temp.name(), 0);
}

// An unnamed file has no link yet.
bool fileHasName(FILE* stream) {
  struct stat info;
  return fstat(fileno(stream), &info) == 0 && info.st_nlink > 0;
}

void NewFile::takeOwnerOf(const char* path) {
  struct stat old;
  NodeName where;
  if (!stream_ || !where.find(path, true) ||
      fstatat(where.dir(), where.name(), &old, where.noFollow() ? AT_SYMLINK_NOFOLLOW : 0) != 0)
    return;
  int fd = fileno(stream_);
  // Any user may give his file a group of his.
  if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // A group that the system refuses stays this run's.
  }
  // After the owner, which may clear the set-id bits.
  fchmod(fd, old.st_mode & 07777);
}

bool syncFileToDisk(FILE* stream) {
  return fsync(fileno(stream)) == 0;
}

NewFile::Publication nameUnnamedFile(FILE* stream, const char* name) {
  NodeName where;
  if (!where.find(name, false)) return NewFile::kNotPublished;
  if (linkat(AT_FDCWD, procPath(stream).c_str(), where.dir(), where.name(), AT_SYMLINK_FOLLOW) == 0)
    return NewFile::kPublished;
  return errno == EEXIST ? NewFile::kNameTaken : NewFile::kNotPublished;
}

bool syncDirectoryOnce(const std::string& dir, std::vector<DirectoryIdentity>& synced) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool done = true;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    done = syncOpenDirectory(fd);
  } else {
    DirectoryIdentity identity(info.st_dev, info.st_ino);
    if (std::find(synced.begin(), synced.end(), identity) == synced.end()) {
      done = syncOpenDirectory(fd);
      if (done) synced.push_back(identity);
    }
  }
  int error = errno;
  close(fd);
  errno = error;
  return done;
}

NewFile::Publication giveNewName(FILE* stream, const std::string& tempPath, const char* path) {
  bool moved = false;
  int result;
  // A new name never follows a link: one there takes the name.
  NodeName to;
  NodeName temp;
  if (!to.find(path, false)) return NewFile::kNotPublished;
  if (tempPath.empty()) {
    result = linkat(AT_FDCWD, procPath(stream).c_str(), to.dir(), to.name(), AT_SYMLINK_FOLLOW);
  } else if (!temp.find(tempPath.c_str(), false)) {
    return NewFile::kNotPublished;
  } else {
    result = linkat(temp.dir(), temp.name(), to.dir(), to.name(), 0);
    if (result != 0 && errno == EPERM) {
      // A file system without hard links: a move that refuses an existing
      // name does the same.
      result = renameat2(temp.dir(), temp.name(), to.dir(), to.name(), RENAME_NOREPLACE);
      moved = result == 0;
    }
  }
  if (result != 0) return errno == EEXIST ? NewFile::kNameTaken : NewFile::kNotPublished;
  if (!tempPath.empty() && !moved) unlinkat(temp.dir(), temp.name(), 0);
  return NewFile::kPublished;
}

void withdrawName(const char* path) {
  unlink(path);
}

bool putInPlaceOf(const std::string& tempPath, const char* path, bool) {
  NodeName temp;
  NodeName to;
  if (!temp.find(tempPath.c_str(), false) || !to.find(path, false)) return false;
  return renameat(temp.dir(), temp.name(), to.dir(), to.name()) == 0;
}

int linkFileName(const char* path, const char* newPath) {
  NodeName from;
  NodeName to;
  if (!from.find(path, true) || !to.find(newPath, false)) return 0;
  if (linkat(from.dir(), from.name(), to.dir(), to.name(), 0) == 0) return 1;
  bool noLinks = errno == EPERM || errno == EXDEV || errno == ENOTSUP || errno == EMLINK;
  return noLinks ? -1 : 0;
}

bool removeFile(const char* path, bool* flushed) {
  NodeName where;
  if (!where.find(path, false)) return false;
  if (where.noFollow() ? unlinkat(where.dir(), where.name(), 0) != 0 : std::remove(path) != 0)
    return false;
  bool synced = syncDirectory(directoryOf(path));
  if (flushed) *flushed = synced;
  return true;
}

}  // namespace nw
