/*
 * Turns what the checker finds during one scan of the point list into short text lines and a
 * count. The scan calls the static callbacks with the object as context; they pass each line to
 * the checker, which reports back through onFinding. The totals and text are complete only once
 * the scan has ended.
 */
#include "driver/segment_findings.h"

#include "base/outside_text.h"

namespace nw {

namespace {

// The most of a line a finding shows.
constexpr size_t kShownLineStart = 40;

// The point number itself is the bit index, so one outside 0 to kMaxPointNumber makes set() throw
// std::out_of_range.
std::bitset<kMaxPointNumber + 1> configuredPoints(const PointRegister& points) {
  std::bitset<kMaxPointNumber + 1> configured;
  for (int32_t i = 0; i < points.count(); ++i)
    configured.set(static_cast<size_t>(points[i]->number));
  return configured;
}

}  // namespace

SegmentFindings::SegmentFindings(const NodeState& node, size_t shown)
    : configured_(configuredPoints(node.points)),
      checker_(node.settings.ownAddress, configured_, onFinding, this),
      most_(shown) {}

// The watch holds this object's address, and next is kept as a pointer, so both must outlive the
// scan.
ListLineWatch SegmentFindings::watch(const ListLineWatch* next) {
  next_ = next;
  ListLineWatch watch;
  watch.keptLine = onKeptLine;
  watch.droppedLine = onDroppedLine;
  watch.context = this;
  return watch;
}

std::string SegmentFindings::text(const char* lineEnd) const {
  std::string text;
  for (const std::string& line : shown_)
    text += line + lineEnd;
  if (notShown() > 0) text += "and " + std::to_string(notShown()) + " more findings" + lineEnd;
  return text;
}

void SegmentFindings::onFinding(const SegmentFinding& finding, void* context) {
  SegmentFindings& findings = *static_cast<SegmentFindings*>(context);
  ++findings.count_;
  // The count rises before this return, which keeps notShown() right: with most_ at 20, 25
  // findings leave 20 lines and 5 not shown.
  if (findings.shown_.size() >= findings.most_) return;
  std::string line = "line " + std::to_string(finding.lineNumber);
  if (finding.point != 0) line += ", point " + std::to_string(finding.point);
  line += finding.severity == FindingSeverity::kFatal ? ": fatal: " : ": warning: ";
  line += ruleText(finding.rule);
  line += ": ";
  size_t length = finding.line.size() < kShownLineStart ? finding.line.size() : kShownLineStart;
  appendShownText(line, finding.line.data(), length);
  // A line of 60 bytes shows 40 and the dots; one of exactly 40 gets no dots.
  if (length < finding.line.size()) line += "...";
  findings.shown_.push_back(line);
}

void SegmentFindings::onKeptLine(const ListLine& line, void* context) {
  SegmentFindings& findings = *static_cast<SegmentFindings*>(context);
  if (line.point == 0) {
    findings.checker_.checkBossLine(static_cast<int64_t>(line.number), line.text, line.length);
  } else {
    findings.checker_.checkPointLine(static_cast<int64_t>(line.number), line.text, line.length);
  }
  // The chained watch may have no keptLine, and it gets its own context.
  if (findings.next_ && findings.next_->keptLine)
    findings.next_->keptLine(line, findings.next_->context);
}

void SegmentFindings::onDroppedLine(const ListLine& line, void* context) {
  SegmentFindings& findings = *static_cast<SegmentFindings*>(context);
  findings.checker_.checkDroppedLine(static_cast<int64_t>(line.number), line.text, line.length);
}

}  // namespace nw
