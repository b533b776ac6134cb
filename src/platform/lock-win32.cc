/*
 * Keeps the register lock on Windows as an exclusive lock on one byte of an open file; open() must
 * succeed before tryLock() is called.
 */
#include <windows.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/lock.h"
#include "platform/system_error-win32.h"

namespace nw {

namespace {

HANDLE handleOf(long long value) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value));
}

}  // namespace

RegisterLock::~RegisterLock() {
  // INVALID_HANDLE_VALUE is -1 too, so the field's default means no handle.
  if (handle_ != -1) CloseHandle(handleOf(handle_));  // the lock goes with it
}

bool RegisterLock::open(const char* path) {
  HANDLE file = openDiskFile(path, GENERIC_READ | GENERIC_WRITE);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(file));
  return true;
}

bool RegisterLock::tryLock() {
  // All zero, so the locked byte is at offset 0; runs collide only on a shared range.
  OVERLAPPED from = {};
  if (LockFileEx(handleOf(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &from))
    return true;
  DWORD error = GetLastError();
  // lockExclusive() retries on EWOULDBLOCK alone and gives up on any other reason.
  errno = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EWOULDBLOCK : errnoOf(error);
  return false;
}

}  // namespace nw
