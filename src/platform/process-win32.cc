#include <windows.h>

#include "platform/process.h"

namespace nw {

unsigned long processId() {
  return GetCurrentProcessId();
}

bool processAlive(unsigned long pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Only a process id that no process has is refused as invalid; a process
  // that this run may not look at is alive all the same.
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code;
  bool alive = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  CloseHandle(process);
  return alive;
}

// The system's heap keeps what is freed for the blocks after it as it is.
void keepFreedMemory() {}

}  // namespace nw
