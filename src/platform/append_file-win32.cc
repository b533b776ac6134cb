#include <windows.h>

#include <cerrno>

#include "platform/append_file.h"
#include "platform/files.h"
#include "platform/system_error-win32.h"

namespace nw {

namespace {

HANDLE handleOf(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

AppendFile::~AppendFile() {
  close();
}

bool AppendFile::open(const char* path) {
  close();
  // A console, a pipe or a device such as NUL is no log.
  HANDLE file = openDiskFile(path, GENERIC_WRITE);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(file);
  return true;
}

bool AppendFile::append(const char* bytes, size_t length) {
  if (!isOpen()) {
    errno = EBADF;
    return false;
  }
  // A handle that may only append would put each write at the end in one
  // step on Windows itself, but not under every system that runs the
  // program (Wine finds the end and writes as two steps). So every append
  // locks the whole file, finds its end and writes there, and only then lets
  // the next process in.
  HANDLE file = handleOf(handle_);
  OVERLAPPED whole = {};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    errno = errnoOf(GetLastError());
    return false;
  }
  LARGE_INTEGER none = {};
  DWORD written = 0;
  bool ok = SetFilePointerEx(file, none, nullptr, FILE_END) &&
            WriteFile(file, bytes, static_cast<DWORD>(length), &written, nullptr);
  DWORD error = ok ? 0 : GetLastError();
  UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  if (!ok) {
    errno = errnoOf(error);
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
