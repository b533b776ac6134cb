#include <windows.h>

#include <cerrno>

#include "platform/append_file.h"

namespace nw {

namespace {

// The C library's number for the reasons a log's file can fail for.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

HANDLE handleOf(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

AppendFile::~AppendFile() {
  close();
}

bool AppendFile::open(const char* path) {
  close();
  // A handle with the right to append only, and not to write elsewhere: the
  // system then puts every write at the end of the file in one step.
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = errnoOf(GetLastError());
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  return true;
}

bool AppendFile::append(const char* bytes, size_t length) {
  if (!isOpen()) {
    errno = EBADF;
    return false;
  }
  DWORD written = 0;
  if (!WriteFile(handleOf(handle_), bytes, static_cast<DWORD>(length), &written, nullptr)) {
    errno = errnoOf(GetLastError());
    return false;
  }
  if (written != length) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

void AppendFile::close() {
  if (!isOpen()) return;
  CloseHandle(handleOf(handle_));
  handle_ = kClosed;
}

}  // namespace nw
