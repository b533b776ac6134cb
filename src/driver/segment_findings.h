// What the check of the segment's lines found in one scan of the point
// list, as the commands tell it: each finding as one line of text, the first
// few of them kept for the log, the notice and the console, the rest
// counted. The checker hands its findings on as it makes them; only the
// shown ones are kept, so a list of any length is told in the same memory.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/segment_check.h"
#include "driver/segment_filter.h"
#include "register/node_state.h"

namespace nw {

class SegmentFindings {
 public:
  // Keeps the text of the first `shown` findings.
  SegmentFindings(const NodeState& node, size_t shown);
  SegmentFindings(const SegmentFindings&) = delete;
  SegmentFindings& operator=(const SegmentFindings&) = delete;

  // A watch for the scan that hands every line to the checker (and, for the
  // kept lines, to next when it is given: another watch of the same scan).
  ListLineWatch watch(const ListLineWatch* next = nullptr);

  int64_t count() const { return count_; }
  int64_t fatalLines() const { return checker_.fatalLineCount(); }
  // The text of the first findings, each "line N, point P: fatal: RULE:
  // START" (the start of the line shown by the log's rule for outside text).
  const std::vector<std::string>& shown() const { return shown_; }
  // The findings not shown.
  int64_t notShown() const { return count_ - static_cast<int64_t>(shown_.size()); }
  // The shown findings and the count of the rest, each line ended by
  // lineEnd; empty without findings.
  std::string text(const char* lineEnd) const;

 private:
  static void onFinding(const SegmentFinding& finding, void* context);
  static void onKeptLine(const ListLine& line, void* context);
  static void onDroppedLine(const ListLine& line, void* context);

  std::bitset<kMaxPointNumber + 1> configured_;
  SegmentChecker checker_;
  size_t most_;
  int64_t count_ = 0;
  std::vector<std::string> shown_;
  const ListLineWatch* next_ = nullptr;
};

}  // namespace nw
