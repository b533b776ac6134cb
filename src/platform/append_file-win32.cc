#include <windows.h>

#include <cerrno>

#include "platform/append_file.h"
#include "platform/files.h"
#include "platform/system_error-win32.h"

namespace nw {

namespace {

// How long an append waits for the lock of the whole file, in milliseconds,
// and how long it sleeps between two tries. Another run holds the lock only
// while it writes one line; anyone who can read the log can hold a lock on
// a part of it for as long as he likes, and a run that waited for him would
// stop with the register's lock held.
constexpr ULONGLONG kLockWaitMs = 500;
constexpr DWORD kLockRetryMs = 5;

HANDLE handleOf(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// Locks the whole file, trying for kLockWaitMs at most; false when it stays
// locked by someone else.
bool lockWhole(HANDLE file, OVERLAPPED* whole) {
  ULONGLONG start = GetTickCount64();
  for (;;) {
    *whole = OVERLAPPED{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   whole))
      return true;
    if (GetTickCount64() - start >= kLockWaitMs) return false;
    Sleep(kLockRetryMs);
  }
}

}  // namespace

bool AppendFile::open(const char* path) {
  close();
  // A console, a pipe or a device such as NUL is no log.
  HANDLE file = openDiskFile(path, GENERIC_WRITE);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(file);
  return true;
}

bool AppendFile::writeAtEnd(const char* bytes, size_t length, size_t* written) {
  // A handle that may only append would put each write at the end in one
  // step on Windows itself, but not under every system that runs the
  // program (Wine finds the end and writes as two steps). So every append
  // locks the whole file, finds its end and writes there, and only then lets
  // the next process in. A lock that stays taken past the wait is no other
  // run's (whose lock lasts one line): the line is then written without it,
  // at the end all the same, so that the run neither stops nor loses its
  // line; at worst it mixes with a line of another run written at the very
  // same moment. A part of the file locked against writing (a lock that
  // covers the end) refuses the write, and the run says so as for any log
  // that cannot be written.
  HANDLE file = handleOf(handle_);
  OVERLAPPED whole = {};
  bool locked = lockWhole(file, &whole);
  LARGE_INTEGER none = {};
  DWORD done = 0;
  bool ok = SetFilePointerEx(file, none, nullptr, FILE_END) &&
            WriteFile(file, bytes, static_cast<DWORD>(length), &done, nullptr);
  DWORD error = ok ? 0 : GetLastError();
  if (locked) UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  if (!ok) {
    errno = errnoOf(error);
    return false;
  }
  *written = done;
  return true;
}

void AppendFile::closeHandle() {
  CloseHandle(handleOf(handle_));
}

}  // namespace nw
