// Shared pieces of the fuzz targets: a silent error signal, scratch files in
// memory-backed storage, and a check that stops the run with a message.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/tone.h"

namespace nw {
namespace fuzz {

// The error signal of a target makes no sound and takes no time.
class SilentTone : public ToneDevice {
 public:
  void tone(int, int) override {}
  void silence(int) override {}
};

// Silences the signal and sends the program's messages to /dev/null, so
// that libFuzzer's own report on standard error stays readable.
inline void quietProgram() {
  static SilentTone silent;
  setToneDeviceForTesting(&silent);
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

// A scratch file name of this process, in /dev/shm where it exists. The
// file goes when the process ends normally, so that the replays of the test
// runs leave nothing behind.
inline std::string scratchPath(const char* suffix) {
  static std::vector<std::string> made;
  if (made.empty()) {
    std::atexit([] {
      for (const std::string& path : made)
        std::remove(path.c_str());
    });
  }
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  made.push_back(std::string(dir) + "/nodeward-fuzz-" + std::to_string(getpid()) + suffix);
  return made.back();
}

inline void writeBytes(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write scratch file %s\n", path.c_str());
    std::abort();
  }
}

inline std::string readBytes(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buffer[8192];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.append(buffer, got);
  std::fclose(f);
  return bytes;
}

}  // namespace fuzz
}  // namespace nw

// Stops the run with the failed condition when it does not hold.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)
