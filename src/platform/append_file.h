// A file that several processes append lines to at once, such as a log: each
// append goes to the file's end as it is then, whole, so what one process
// appends is never split or overwritten by another's. An append never waits
// without bound: where the system needs a lock of the file for it (Windows),
// a lock that another process keeps for longer than one append takes is
// passed over after a short wait (half a second), and the bytes are written
// at the end without it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nw {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();  // closes the file
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens path for appending, creating it when it is missing (and closing a
  // file opened before). False with errno holding the system's reason.
  bool open(const char* path);
  bool isOpen() const { return handle_ != kClosed; }
  // Appends the length bytes in one write. False, with errno holding the
  // system's reason (ENOSPC for a write cut short), when not all of them went.
  bool append(const char* bytes, size_t length);
  void close();

 private:
  // The system's part: writes the length bytes at the file's end as it is
  // then (*written the count that went), false with errno holding the
  // reason; and closes the open file.
  bool writeAtEnd(const char* bytes, size_t length, size_t* written);
  void closeHandle();

  static constexpr intptr_t kClosed = -1;
  intptr_t handle_ = kClosed;  // the system's descriptor or handle
};

}  // namespace nw
