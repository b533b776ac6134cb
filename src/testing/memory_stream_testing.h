// For tests and benchmarks: a stream that reads back the given bytes.
#pragma once

#include <cstdio>
#include <string>

namespace nw {

// A temporary file holding bytes, positioned at its start; null when none
// can be made. Close it with fclose.
inline FILE* streamOf(const std::string& bytes) {
  FILE* f = std::tmpfile();
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
  }
  return f;
}

}  // namespace nw
