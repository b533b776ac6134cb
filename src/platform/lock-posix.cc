#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/lock.h"

namespace nw {

RegisterLock::~RegisterLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));  // the lock goes with it
}

bool RegisterLock::open(const char* path) {
  // Opening never waits (a FIFO put in its place, a device); a user who may
  // read the lock file but not write it can lock it all the same.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = ::open(path, O_RDWR | O_CREAT | flags, 0666);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    int error = errno;
    fd = ::open(path, O_RDONLY | flags);
    if (fd < 0 && errno == ENOENT) errno = error;
  }
  if (fd < 0) return false;
  struct stat info;
  int error = fstat(fd, &info) != 0   ? errno
              : S_ISDIR(info.st_mode) ? EISDIR
              : S_ISREG(info.st_mode) ? 0
                                      : EINVAL;
  if (error != 0) {
    close(fd);
    errno = error;
    return false;
  }
  handle_ = fd;
  return true;
}

bool RegisterLock::tryLock() {
  // A lock of the open file itself, not of the process: nothing else that
  // the run opens or closes drops it.
  if (flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EAGAIN) errno = EWOULDBLOCK;
  return false;
}

}  // namespace nw
