// For tests: a stream whose reads fail part of the way through, as a disk
// with a bad block does.
#pragma once

#include <sys/types.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace nw {

namespace failing_stream_detail {

struct Source {
  std::string bytes;
  size_t good;  // the bytes that read; every read beyond them fails
  size_t at = 0;
};

inline ssize_t read(void* cookie, char* buffer, size_t size) {
  Source& source = *static_cast<Source*>(cookie);
  if (source.at >= source.good) {
    errno = EIO;
    return -1;
  }
  size_t n = std::min(size, source.good - source.at);
  std::memcpy(buffer, source.bytes.data() + source.at, n);
  source.at += n;
  return static_cast<ssize_t>(n);
}

inline int close(void* cookie) {
  delete static_cast<Source*>(cookie);
  return 0;
}

}  // namespace failing_stream_detail

// A read stream of bytes that gives their first `good` bytes and then fails
// with EIO; null when none can be made. Close it with fclose.
inline FILE* streamFailingAfter(const std::string& bytes, size_t good) {
  auto* source = new failing_stream_detail::Source{bytes, std::min(good, bytes.size())};
  cookie_io_functions_t functions = {};
  functions.read = failing_stream_detail::read;
  functions.close = failing_stream_detail::close;
  FILE* stream = fopencookie(source, "rb", functions);
  if (!stream) delete source;
  return stream;
}

}  // namespace nw
