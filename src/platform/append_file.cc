#include "platform/append_file.h"

#include <cerrno>

namespace nw {

AppendFile::~AppendFile() {
  close();
}

bool AppendFile::append(const char* bytes, size_t length) {
  if (!isOpen()) {
    errno = EBADF;
    return false;
  }
  size_t written = 0;
  if (!writeAtEnd(bytes, length, &written)) return false;
  if (written != length) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

void AppendFile::close() {
  if (!isOpen()) return;
  closeHandle();
  handle_ = kClosed;
}

}  // namespace nw
