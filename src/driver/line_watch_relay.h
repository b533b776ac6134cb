// Hands the lines of a scan of the point list to the caller's watch on a
// second thread, so that the watch's work (the check of every line of the
// segment) runs beside the filter's instead of adding to it. The watch sees
// the same lines in the same order as it would from the scan itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "driver/segment_filter.h"

namespace nw {

class LineWatchRelay {
 public:
  // The first lines go to next as they are met; from inlineLines on they
  // are copied, in batches, to a second thread that hands them to next.
  // Where no thread or no room for the batches can be had, every line goes
  // to next as it is met. A short list never starts the thread.
  static constexpr uint64_t kInlineLines = 8192;
  explicit LineWatchRelay(const ListLineWatch& next, uint64_t inlineLines = kInlineLines);
  LineWatchRelay(const LineWatchRelay&) = delete;
  LineWatchRelay& operator=(const LineWatchRelay&) = delete;
  ~LineWatchRelay();

  // The watch to give the scan; its context is this relay.
  const ListLineWatch& watch() const { return watch_; }

  // Returns once next has seen every line handed on; next's state may be
  // read after it. The relay hands nothing more on after it.
  void finish();

  // Whether the lines went to a second thread.
  bool relayed() const { return relayed_; }

 private:
  struct Batch;
  static constexpr size_t kBatches = 4;

  static void onKeptLine(const ListLine& line, void* context);
  static void onDroppedLine(const ListLine& line, void* context);
  void hand(const ListLine& line, bool dropped);
  bool startWorker();
  void freeBatches();
  Batch* nextBatch();
  void sendBatch();
  void work();

  ListLineWatch next_;
  ListLineWatch watch_;
  uint64_t inlineLines_;
  uint64_t seen_ = 0;  // lines handed to the relay so far
  bool inline_ = true;
  bool relayed_ = false;
  Batch* batches_[kBatches] = {};
  Batch* filling_ = nullptr;  // the batch the scan fills, not yet sent
  // Batches are sent and worked in turn, batches_[k % kBatches] being the
  // k-th: sent_ of them are sent, worked_ of those done. Guarded by mutex_.
  uint64_t sent_ = 0;
  uint64_t worked_ = 0;
  bool closed_ = false;  // no batch is sent after those sent
  std::mutex mutex_;
  std::condition_variable sentOne_;
  std::condition_variable workedOne_;
  std::thread worker_;
};

}  // namespace nw
