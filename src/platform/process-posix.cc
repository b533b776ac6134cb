#include <pthread.h>
#include <signal.h>
#include <unistd.h>

// The C library names itself in the headers above.
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/process.h"

namespace nw {

namespace {

// The run's process number once asked (each temporary name carries it), 0
// before; a child of a fork asks again.
std::atomic<unsigned long> knownId{0};

void forgetProcessId() {
  knownId.store(0, std::memory_order_relaxed);
}

}  // namespace

unsigned long processId() {
  unsigned long id = knownId.load(std::memory_order_relaxed);
  if (id == 0) {
    static const bool watched = pthread_atfork(nullptr, nullptr, forgetProcessId) == 0;
    id = static_cast<unsigned long>(getpid());
    if (watched) knownId.store(id, std::memory_order_relaxed);
  }
  return id;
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
