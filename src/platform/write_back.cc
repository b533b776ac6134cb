#include "platform/write_back.h"

#include <cerrno>
#include <system_error>

namespace nw {

EarlyFlush::EarlyFlush(FILE* stream) : descriptor_(stream ? fileno(stream) : -1) {}

EarlyFlush::~EarlyFlush() {
  finish();
}

void EarlyFlush::request() {
  if (!flusher_.joinable()) {
    if (closed_ || descriptor_ < 0 || !flushesEarly()) return;
    try {
      flusher_ = std::thread(&EarlyFlush::work, this);
    } catch (const std::system_error&) {
      closed_ = true;  // the flush at the end does all of it
      return;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = true;
  }
  requested_.notify_one();
}

// The flusher: one flush for all the requests made since the last began.
void EarlyFlush::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    requested_.wait(lock, [this] { return pending_ || closed_; });
    // Once closed, the flush asked for last is still made: its failure is
    // told by finish.
    if (!pending_) return;
    pending_ = false;
    lock.unlock();
    bool flushed = flushFileData(descriptor_);
    int error = errno;
    lock.lock();
    if (!flushed && !failed_) {
      failed_ = true;
      error_ = error != 0 ? error : EIO;
    }
  }
}

bool EarlyFlush::finish() {
  if (flusher_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    requested_.notify_one();
    flusher_.join();
  }
  closed_ = true;
  if (failed_) errno = error_;
  return !failed_;
}

}  // namespace nw
