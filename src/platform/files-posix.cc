#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace nw {

FILE* openStream(const char* name, const char* mode) {
  // The C library of this build knows "x" itself.
  return std::fopen(name, mode);
}

bool listMsgFiles(const std::string& dir, void (*onName)(const char*, void*), void* context) {
  DIR* listing = opendir(dir.c_str());
  if (!listing) return false;
  while (struct dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    size_t len = std::strlen(name);
    if (name[0] == '.' || len < 4 || strcasecmp(name + len - 4, ".msg") != 0) continue;
    if (entry->d_type != DT_REG) {
      struct stat info;
      if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) continue;
      if (stat((dir + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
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
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path, W_OK) != 0;
}

FileReplacement::FileReplacement(const char* path) : path_(path) {
  tempPath_ = path_ + ".XXXXXX";
  int fd = mkstemp(&tempPath_[0]);
  if (fd < 0) {
    tempPath_.clear();
    return;
  }
  // The replacement keeps the old file's permissions; a new file gets those
  // that creating it with the standard open would give.
  struct stat old;
  mode_t mode;
  if (stat(path, &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    close(fd);
    unlink(tempPath_.c_str());
    tempPath_.clear();
  }
}

FileReplacement::~FileReplacement() {
  if (stream_) fclose(stream_);
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
}

bool FileReplacement::commit() {
  if (!stream_) return false;
  bool ok = fflush(stream_) == 0 && !ferror(stream_) && fsync(fileno(stream_)) == 0;
  ok = (fclose(stream_) == 0) && ok;
  stream_ = nullptr;
  if (!ok || rename(tempPath_.c_str(), path_.c_str()) != 0) return false;
  tempPath_.clear();
  // Make the rename itself durable.
  std::string dir = path_.substr(0, path_.find_last_of('/') + 1);
  int dirFd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

bool removeFile(const char* path) {
  return std::remove(path) == 0;
}

}  // namespace nw
