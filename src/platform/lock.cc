#include "platform/lock.h"

#include <cerrno>
#include <cstdlib>

#include "platform/clock.h"

namespace nw {

namespace {

constexpr int kDefaultWaitMs = 30000;

// The pause between two attempts grows to this, so that a waiting run takes
// the lock soon after it is free and costs little while it waits long.
constexpr int kLongestPauseMs = 50;

}  // namespace

int registerLockWaitMs() {
  const char* given = std::getenv("NODEWARD_LOCK_WAIT_MS");
  if (!given || !*given) return kDefaultWaitMs;
  char* end;
  errno = 0;
  long value = std::strtol(given, &end, 10);
  if (*end != '\0' || errno != 0 || value < 0 || value > kDefaultWaitMs * 100L)
    return kDefaultWaitMs;
  return static_cast<int>(value);
}

RegisterLock::~RegisterLock() {
  close();  // the lock goes with it
}

void RegisterLock::close() {
  if (handle_ != -1) closeFile(handle_);
  handle_ = -1;
}

bool RegisterLock::open(const char* path) {
  close();
  long long handle = openFile(path);
  if (handle == -1) return false;
  handle_ = handle;
  return true;
}

RegisterLock::Result RegisterLock::lockExclusive(const char* path, int waitMs) {
  errno = 0;
  holder_ = 0;
  if (!open(path)) return kNoFile;
  int waited = 0;
  int pause = 1;
  // The file at the name changes only while a run holds the lock of the one
  // there before, a few times at most: the attempts after such a change go
  // on at once, and the wait bounds them all.
  int changes = 0;
  constexpr int kChangesWithoutPause = 8;
  for (;;) {
    errno = 0;
    Attempt attempt = tryLock(path);
    switch (attempt) {
      case kTaken:
        return kLocked;
      case kRefused:
        close();
        return kFailed;
      case kReopenFailed:
        return kNoFile;
      case kAgain:
        holder_ = 0;
        if (++changes <= kChangesWithoutPause) continue;
        break;
      case kWait:
        break;
    }
    if (waited >= waitMs) {
      close();
      return kBusy;
    }
    int step = pause < waitMs - waited ? pause : waitMs - waited;
    sleepMilliseconds(step);
    waited += step;
    pause = pause * 2 > kLongestPauseMs ? kLongestPauseMs : pause * 2;
  }
}

}  // namespace nw
