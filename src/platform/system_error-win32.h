// For the Windows files of this directory only: the C library's errno number
// for a reason that a call of the system gave (GetLastError), so that its
// failures are reported as those of the C library are.
#pragma once

#include <windows.h>

#include <cerrno>

#include "platform/files.h"

namespace nw {

inline int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;  // a medium or volume that takes no writes
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

// The reason that opening path as a file failed with: error, but EISDIR
// where path names a directory, which the system refuses as a file that may
// not be opened.
inline int openErrnoOf(const char* path, int error) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return EISDIR;
  return error;
}

// Opens path for access, creating the file when it is missing, shared with
// every other opener (the lock, not the sharing, keeps runs apart), as a
// file on disk only: a console, a pipe or a device such as NUL is refused
// (kNotRegularFile). A file created here gets security when given.
// INVALID_HANDLE_VALUE when it cannot be opened, errno then holding the reason.
inline HANDLE openDiskFile(const char* path, DWORD access,
                           SECURITY_ATTRIBUTES* security = nullptr) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file =
      CreateFileA(path, access, share, security, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = openErrnoOf(path, errnoOf(GetLastError()));
    return INVALID_HANDLE_VALUE;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    errno = kNotRegularFile;
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

}  // namespace nw
