// Holds a shared lock on a part of a file through a handle that may only
// read it, as any user who can read the file could, until its standard input
// ends: hold_lock FILE OFFSET LENGTH (LENGTH 0: from OFFSET to the end of
// every file). It prints "locked" once it holds the lock; status 1 when it
// cannot.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: hold_lock FILE OFFSET LENGTH\n");
    return 2;
  }
  HANDLE file =
      CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open %s: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  unsigned long long offset = std::strtoull(argv[2], nullptr, 10);
  unsigned long long length = std::strtoull(argv[3], nullptr, 10);
  if (length == 0) length = ~0ull - offset;
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  if (!LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, static_cast<DWORD>(length),
                  static_cast<DWORD>(length >> 32), &at)) {
    std::fprintf(stderr, "cannot lock %s: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  std::printf("locked\n");
  std::fflush(stdout);
  char buffer[64];
  DWORD got;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
  }
  CloseHandle(file);
  return 0;
}
