/*
 * Holds one descriptor in append mode and turns each append into a single write call, reporting
 * failure as false with the reason in errno.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/append_file.h"
#include "platform/regular_file-posix.h"

namespace nw {

AppendFile::~AppendFile() {
  close();
}

bool AppendFile::open(const char* path) {
  close();
  // O_APPEND moves to the end and writes in one step, for every process.
  int fd = openRegularFile(path, O_WRONLY | O_APPEND | O_CREAT);
  if (fd < 0) return false;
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
    // EINTR means that no byte was written yet, so the retry cannot append anything twice.
    written = ::write(static_cast<int>(handle_), bytes, length);
  } while (written < 0 && errno == EINTR);
  if (written < 0) return false;
  // A short write is not continued, since the rest could land behind another process's bytes.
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
