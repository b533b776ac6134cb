#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/append_file.h"
#include "platform/files.h"

namespace nw {

AppendFile::~AppendFile() {
  close();
}

bool AppendFile::open(const char* path) {
  close();
  // O_APPEND moves to the end and writes in one step, for every process.
  // Opening does not wait (a FIFO without a reader fails at once); only a
  // regular file is kept.
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    int error = errno;
    if (error == ENXIO && isSpecialFile(path)) return false;  // errno says why
    errno = error;
    return false;
  }
  struct stat info;
  int error = 0;
  int status;
  if (fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile;
  } else if ((status = fcntl(fd, F_GETFL)) < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::close(fd);
    errno = error;
    return false;
  }
  handle_ = fd;
  return true;
}

bool AppendFile::append(const char* bytes, size_t length) {
  if (!isOpen()) {
    errno = EBADF;
    return false;
  }
  ssize_t written;
  do {
    written = ::write(static_cast<int>(handle_), bytes, length);
  } while (written < 0 && errno == EINTR);
  if (written < 0) return false;
  if (static_cast<size_t>(written) != length) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

void AppendFile::close() {
  if (!isOpen()) return;
  ::close(static_cast<int>(handle_));
  handle_ = kClosed;
}

}  // namespace nw
