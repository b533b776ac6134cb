#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/lock.h"
#include "platform/regular_file-posix.h"

namespace nw {

RegisterLock::~RegisterLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));  // the lock goes with it
}

bool RegisterLock::open(const char* path) {
  // Opening never waits, not even on a FIFO or a device put in its place.
  int fd = openRegularFile(path, O_RDWR | O_CREAT);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

bool RegisterLock::tryLock() {
  // A record lock of the whole file, as every system of the node's (and a
  // file system shared over the network) knows it. The open file's own
  // lock where the system has it; the process's lock otherwise, which is
  // as good here, since the run opens the lock file only once.
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  int fd = static_cast<int>(handle_);
#ifdef F_OFD_SETLK
  if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return true;
  if (errno != EINVAL) {
    if (errno == EAGAIN || errno == EACCES) errno = EWOULDBLOCK;
    return false;
  }
#endif
  if (fcntl(fd, F_SETLK, &whole) == 0) return true;
  if (errno == EAGAIN || errno == EACCES) errno = EWOULDBLOCK;
  return false;
}

}  // namespace nw
