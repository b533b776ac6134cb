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
#include "platform/regular_file-posix.h"
#include "platform/temp_name.h"

namespace nw {

namespace {

// The directory part of path with its separator ("./" when it has none), as
// the system takes it for a directory.
std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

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

// Makes the directory's new entries (and removals) durable; false, errno
// holding the reason, when the directory cannot be opened or flushed.
bool syncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = syncOpenDirectory(fd);
  int error = errno;
  close(fd);
  errno = error;
  return synced;
}

// The file that path leads to when it is a symbolic link; path otherwise.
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

}  // namespace

namespace {

// The refusal of what is no regular file, as errno gives it.
int notRegularError(mode_t mode) {
  return S_ISDIR(mode) ? EISDIR : kNotRegularFile;
}

}  // namespace

int openRegularFile(const char* path, int flags) {
  NodeName where;
  if (!where.find(path, true)) return -1;
  // A FIFO opened for writing with no reader fails at once instead of
  // waiting for one (and one opened for reading does not wait for a writer).
  int opened = flags | where.noFollow() | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = openat(where.dir(), where.name(), opened, 0666);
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

// Keeps errno: a failure that left the file unpublished has its reason there.
NewFile::~NewFile() {
  int error = errno;
  if (stream_) std::fclose(stream_);
  NodeName temp;
  if (!tempPath_.empty() && temp.find(tempPath_.c_str(), false))
    unlinkat(temp.dir(), temp.name(), 0);
  errno = error;
}

bool NewFile::create(const std::string& base, FILE* (*open)(const char*, const char*),
                     const char* mode) {
  base_ = base;
  for (int attempt = 0; attempt < 100 && !stream_; ++attempt) {
    std::string name = nextTempFileName(base);
    errno = 0;
    stream_ = open(name.c_str(), mode);
    if (!stream_) {
      if (errno == EEXIST) continue;  // left by an ended run with this id
      return false;
    }
    // An unnamed file has no link yet.
    struct stat info;
    if (fstat(fileno(stream_), &info) == 0 && info.st_nlink > 0) tempPath_ = name;
  }
  return stream_ != nullptr;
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

bool NewFile::flushToDisk() {
  if (flushed_) return true;
  flushed_ = stream_ && std::fflush(stream_) == 0 && !std::ferror(stream_) &&
             (!durable_ || fsync(fileno(stream_)) == 0);
  return flushed_;
}

bool NewFile::nameTemp() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = nextTempFileName(base_);
    NodeName where;
    if (!where.find(name.c_str(), false)) return false;
    if (linkat(AT_FDCWD, procPath(stream_).c_str(), where.dir(), where.name(), AT_SYMLINK_FOLLOW) ==
        0) {
      tempPath_ = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

DirectorySyncs::~DirectorySyncs() {
  // What is left when the run has given up on it: nothing relies on it.
  int error = errno;
  flush();
  errno = error;
}

void DirectorySyncs::add(const std::string& dir) {
  for (const std::string& held : dirs_) {
    if (held == dir) return;
  }
  dirs_.push_back(dir);
}

bool DirectorySyncs::flush() {
  // A directory named twice in other words is flushed once. Every directory
  // is flushed even after one has failed; the first failure is kept.
  std::vector<std::pair<dev_t, ino_t>> flushed;
  failedDir_.clear();
  int failure = 0;
  for (const std::string& dir : dirs_) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool synced = true;
    if (fd < 0) {
      synced = false;
    } else {
      struct stat info;
      if (fstat(fd, &info) != 0) {
        synced = syncOpenDirectory(fd);
      } else if (std::find(flushed.begin(), flushed.end(),
                           std::make_pair(info.st_dev, info.st_ino)) == flushed.end()) {
        synced = syncOpenDirectory(fd);
        if (synced) flushed.emplace_back(info.st_dev, info.st_ino);
      }
      int error = errno;
      close(fd);
      errno = error;
    }
    if (!synced && failedDir_.empty()) {
      failedDir_ = dir;
      failure = errno;
    }
  }
  dirs_.clear();
  errno = failure;
  return failedDir_.empty();
}

NewFile::Publication NewFile::publish(const char* path, DirectorySyncs* deferredSyncs) {
  if (!stream_ || !flushToDisk()) return kNotPublished;
  bool moved = false;
  int result;
  // A new name never follows a link: one there takes the name.
  NodeName to;
  NodeName temp;
  if (!to.find(path, false)) return kNotPublished;
  if (tempPath_.empty()) {
    result = linkat(AT_FDCWD, procPath(stream_).c_str(), to.dir(), to.name(), AT_SYMLINK_FOLLOW);
  } else if (!temp.find(tempPath_.c_str(), false)) {
    return kNotPublished;
  } else {
    result = linkat(temp.dir(), temp.name(), to.dir(), to.name(), 0);
    if (result != 0 && errno == EPERM) {
      // A file system without hard links: a move that refuses an existing
      // name does the same.
      result = renameat2(temp.dir(), temp.name(), to.dir(), to.name(), RENAME_NOREPLACE);
      moved = result == 0;
    }
  }
  if (result != 0) return errno == EEXIST ? kNameTaken : kNotPublished;
  if (!tempPath_.empty() && !moved) unlinkat(temp.dir(), temp.name(), 0);
  tempPath_.clear();
  std::fclose(stream_);
  stream_ = nullptr;
  if (deferredSyncs) {
    deferredSyncs->add(directoryOf(path));
  } else if (!syncDirectory(directoryOf(path))) {
    // A name that may not survive the power is withdrawn: whatever would
    // rely on it must not go on, and a retry gives the file again.
    int error = errno;
    unlink(path);
    errno = error;
    return kNotPublished;
  }
  return kPublished;
}

bool NewFile::replace(const char* path, DirectorySyncs* deferredSyncs) {
  if (!stream_ || !flushToDisk()) return false;
  if (tempPath_.empty() && !nameTemp()) return false;
  // The rename puts the file in place of the name, a link there included.
  NodeName temp;
  NodeName to;
  if (!temp.find(tempPath_.c_str(), false) || !to.find(path, false)) return false;
  if (renameat(temp.dir(), temp.name(), to.dir(), to.name()) != 0) return false;
  tempPath_.clear();
  std::fclose(stream_);
  stream_ = nullptr;
  if (!durable_) return true;
  if (deferredSyncs) {
    deferredSyncs->add(directoryOf(path));
    return true;
  }
  return syncDirectory(directoryOf(path));
}

FileReplacement::FileReplacement(const char* path) : path_(followLink(path)) {
  struct stat info;
  if (stat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    errno = notRegularError(info.st_mode);
    return;
  }
  if (file_.create(path_, openStream, "w+bxu")) file_.takeOwnerOf(path_.c_str());
}

bool FileReplacement::commit(DirectorySyncs* deferredSyncs) {
  return file_.replace(path_.c_str(), deferredSyncs);
}

int linkFileName(const char* path, const char* newPath, DirectorySyncs* deferredSyncs) {
  NodeName from;
  NodeName to;
  if (!from.find(path, true) || !to.find(newPath, false)) return 0;
  if (linkat(from.dir(), from.name(), to.dir(), to.name(), 0) != 0) {
    bool noLinks = errno == EPERM || errno == EXDEV || errno == ENOTSUP || errno == EMLINK;
    return noLinks ? -1 : 0;
  }
  if (deferredSyncs) {
    deferredSyncs->add(directoryOf(newPath));
    return 1;
  }
  if (syncDirectory(directoryOf(newPath))) return 1;
  int error = errno;
  unlinkat(to.dir(), to.name(), 0);
  errno = error;
  return 0;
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

bool flushStreamToDisk(FILE* stream) {
  return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
}

}  // namespace nw
