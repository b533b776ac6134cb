#include "driver/line_watch_relay.h"

#include <cstring>
#include <new>
#include <system_error>

namespace nw {

namespace {

// A batch holds this many bytes of text, or this many lines: some 1,700
// lines of a common point list, handed over a few hundred times in a list
// of a million lines.
constexpr size_t kBatchText = 131072;
constexpr size_t kBatchLines = 4096;

static_assert(kBatchText >= kMaxListPiece, "a batch takes the longest piece");

}  // namespace

// The lines of one batch: their texts one after the other, and what the
// scan said of each.
struct LineWatchRelay::Batch {
  struct Entry {
    uint64_t number;
    uint32_t offset;  // of its text in text
    uint32_t length;
    int32_t point;
    bool dropped;
  };
  size_t count = 0;
  size_t textUsed = 0;
  Entry entries[kBatchLines];
  char text[kBatchText];
};

LineWatchRelay::LineWatchRelay(const ListLineWatch& next, uint64_t inlineLines)
    : next_(next), inlineLines_(inlineLines) {
  watch_.keptLine = next.keptLine ? onKeptLine : nullptr;
  watch_.droppedLine = next.droppedLine ? onDroppedLine : nullptr;
  watch_.context = this;
}

LineWatchRelay::~LineWatchRelay() {
  finish();
}

void LineWatchRelay::onKeptLine(const ListLine& line, void* context) {
  static_cast<LineWatchRelay*>(context)->hand(line, false);
}

void LineWatchRelay::onDroppedLine(const ListLine& line, void* context) {
  static_cast<LineWatchRelay*>(context)->hand(line, true);
}

void LineWatchRelay::hand(const ListLine& line, bool dropped) {
  if (inline_) {
    // The thread is tried once, when the list has proved long.
    if (seen_++ == inlineLines_) inline_ = !startWorker();
    if (inline_) {
      (dropped ? next_.droppedLine : next_.keptLine)(line, next_.context);
      return;
    }
  }
  if (filling_->count == kBatchLines || kBatchText - filling_->textUsed < line.length) {
    sendBatch();
    filling_ = nextBatch();
  }
  Batch::Entry& entry = filling_->entries[filling_->count++];
  entry = {line.number, static_cast<uint32_t>(filling_->textUsed),
           static_cast<uint32_t>(line.length), line.point, dropped};
  std::memcpy(filling_->text + filling_->textUsed, line.text, line.length);
  filling_->textUsed += line.length;
}

bool LineWatchRelay::startWorker() {
  bool had = true;
  for (Batch*& batch : batches_) {
    batch = new (std::nothrow) Batch;
    had = had && batch;
  }
  if (had) {
    try {
      worker_ = std::thread(&LineWatchRelay::work, this);
      filling_ = batches_[0];
      relayed_ = true;
      return true;
    } catch (const std::system_error&) {
    }
  }
  freeBatches();
  return false;
}

void LineWatchRelay::freeBatches() {
  for (Batch*& batch : batches_) {
    delete batch;
    batch = nullptr;
  }
  filling_ = nullptr;
}

void LineWatchRelay::sendBatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++sent_;
  }
  sentOne_.notify_one();
}

// The batch after the one sent last, once the worker is done with it.
LineWatchRelay::Batch* LineWatchRelay::nextBatch() {
  std::unique_lock<std::mutex> lock(mutex_);
  workedOne_.wait(lock, [this] { return sent_ - worked_ < kBatches; });
  Batch* batch = batches_[sent_ % kBatches];
  batch->count = 0;
  batch->textUsed = 0;
  return batch;
}

// The second thread: every batch sent, in turn, until the relay is closed.
void LineWatchRelay::work() {
  for (;;) {
    Batch* batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      sentOne_.wait(lock, [this] { return worked_ < sent_ || closed_; });
      if (worked_ == sent_) return;
      batch = batches_[worked_ % kBatches];
    }
    for (size_t i = 0; i < batch->count; ++i) {
      const Batch::Entry& entry = batch->entries[i];
      ListLine line{entry.number, batch->text + entry.offset, entry.length, entry.point};
      (entry.dropped ? next_.droppedLine : next_.keptLine)(line, next_.context);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++worked_;
    }
    workedOne_.notify_one();
  }
}

void LineWatchRelay::finish() {
  if (worker_.joinable()) {
    if (filling_->count > 0) sendBatch();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    sentOne_.notify_one();
    worker_.join();
  }
  freeBatches();
  inline_ = true;
  seen_ = inlineLines_ + 1;  // nothing more is relayed
}

}  // namespace nw
