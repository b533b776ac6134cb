#include <signal.h>
#include <unistd.h>

// The C library names itself in the headers above.
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/process.h"

namespace nw {

unsigned long processId() {
  return static_cast<unsigned long>(getpid());
}

bool processAlive(unsigned long pid) {
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!stat) return true;
  char line[512];
  size_t got = std::fread(line, 1, sizeof line - 1, stat);
  std::fclose(stat);
  line[got] = '\0';
  // "pid (name) state ...": the name may hold anything, the state follows
  // its last parenthesis.
  const char* close = std::strrchr(line, ')');
  return !(close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X'));
}

void keepFreedMemory() {
#if defined(__GLIBC__)
  // Far above any block a run asks for, and below the limit on its memory.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
}

}  // namespace nw
