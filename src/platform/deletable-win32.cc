#include <windows.h>

#include <cerrno>

#include "platform/deletable.h"
#include "platform/system_error-win32.h"

namespace nw {

bool canDeleteFile(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    errno = errnoOf(GetLastError());
    return false;
  }
  // The system refuses to delete a read-only file, whoever asks.
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    errno = EACCES;
    return false;
  }
  // Opening for deletion asks the rights on the file and on its directory;
  // the handle is closed again at once, nothing deleted.
  HANDLE file = CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = errnoOf(GetLastError());
    return false;
  }
  CloseHandle(file);
  return true;
}

}  // namespace nw
