// Flushing a file to the disk while the run still writes it, on a thread of
// its own, so that the file's flush at the end finds little left to write:
// the disk's work goes on beside the run's instead of after it.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace nw {

class EarlyFlush {
 public:
  // For the file of stream (null: none, nothing is flushed); no thread is
  // started until the first request.
  explicit EarlyFlush(FILE* stream);
  EarlyFlush(const EarlyFlush&) = delete;
  EarlyFlush& operator=(const EarlyFlush&) = delete;
  ~EarlyFlush();

  // Asks for the bytes handed to the system so far to be flushed, and
  // returns at once: the flush starts when the one under way ends, and
  // requests made meanwhile are served by it. Nothing is promised durable
  // by it; the file's own flush at the end still is.
  void request();

  // Waits for the flushes asked for. False when a flush failed, errno then
  // the system's reason: some of the file's bytes may not be on the disk,
  // whatever a later flush of the file says (the system reports a lost
  // write once).
  bool finish();

 private:
  void work();

  int descriptor_;
  bool failed_ = false;
  int error_ = 0;
  bool pending_ = false;
  bool closed_ = false;
  std::mutex mutex_;
  std::condition_variable requested_;
  std::thread flusher_;
};

// The system's part: whether the system flushes a file while it is being
// written (POSIX: fdatasync; Windows: no, its flushes stay as they are),
// and that flush of descriptor: true when done, else false with errno set.
bool flushesEarly();
bool flushFileData(int descriptor);

}  // namespace nw
