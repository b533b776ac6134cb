#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/append_file.h"
#include "platform/regular_file-posix.h"

namespace nw {

bool AppendFile::open(const char* path) {
  close();
  // O_APPEND moves to the end and writes in one step, for every process.
  int fd = openRegularFile(path, O_WRONLY | O_APPEND | O_CREAT);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

bool AppendFile::writeAtEnd(const char* bytes, size_t length, size_t* written) {
  ssize_t done;
  do {
    done = ::write(static_cast<int>(handle_), bytes, length);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return false;
  *written = static_cast<size_t>(done);
  return true;
}

void AppendFile::closeHandle() {
  ::close(static_cast<int>(handle_));
}

}  // namespace nw
