// The check of the segment's lines over whole point lists, each line handed
// on as the scan of send hands it (prepared as the filter prepares it): every
// finding names the line it was given and one of the rules with that rule's
// severity, once for a line, and the counts add up; a line judged with its
// tabs or with the blanks the filter writes for them gives the same
// findings, a tab taken for a blank.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "base/chars.h"
#include "base/line_pieces.h"
#include "driver/segment_check.h"
#include "driver/segment_filter.h"
#include "fuzz/fuzz_support.h"

namespace {

// What the findings for the line being judged say.
struct Seen {
  const char* text = nullptr;
  size_t length = 0;
  int64_t lineNumber = 0;
  std::set<nw::SegmentRule> rules;                     // as reported
  std::set<std::pair<nw::SegmentRule, int>> findings;  // a tab taken for a blank
  int64_t total = 0;                                   // over every line
};

void seen(const nw::SegmentFinding& finding, void* context) {
  Seen& line = *static_cast<Seen*>(context);
  FUZZ_CHECK(finding.lineNumber == line.lineNumber);
  FUZZ_CHECK(finding.line.data() >= line.text &&
             finding.line.data() + finding.line.size() <= line.text + line.length);
  FUZZ_CHECK(finding.severity == nw::severityOf(finding.rule));
  FUZZ_CHECK(finding.point >= 0 && finding.point <= nw::kMaxPointNumber);
  FUZZ_CHECK(line.rules.insert(finding.rule).second);
  ++line.total;
  nw::SegmentRule rule = finding.rule;
  if (rule == nw::SegmentRule::kTabInField) rule = nw::SegmentRule::kBlankInField;
  line.findings.insert({rule, finding.point});
}

bool startsFolded(const std::string& line, const char* prefix) {
  size_t length = std::strlen(prefix);
  if (line.size() < length) return false;
  for (size_t i = 0; i < length; ++i)
    if (nw::foldLower(line[i]) != nw::foldLower(prefix[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nw::fuzz::quietProgram();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nw::PointNumberSet configured;
  for (size_t n = 1; n <= 60; ++n)
    configured.set(n);
  Seen withTabs;
  Seen withBlanks;
  nw::SegmentChecker tabs({2, 345, 67, 0}, configured, seen, &withTabs);
  nw::SegmentChecker blanks({2, 345, 67, 0}, configured, seen, &withBlanks);
  const char* text = reinterpret_cast<const char*>(data);
  int64_t number = 0;
  for (size_t start = 0; start < size;) {
    // A piece as the line reader gives it.
    size_t end = start;
    while (end < size && end - start < nw::kMaxLinePiece && text[end] != '\n')
      ++end;
    if (end < size && text[end] == '\n' && end - start < nw::kMaxLinePiece) ++end;
    const char* piece = text + start;
    size_t pieceLength = end - start;
    start = end;
    ++number;
    // Prepared: up to the first NUL, trimmed; as written, its tabs blanks.
    size_t cut = 0;
    while (cut < pieceLength && piece[cut] != '\0')
      ++cut;
    size_t first = 0;
    while (first < cut && nw::isBlank(piece[first]))
      ++first;
    size_t last = cut;
    while (last > first && nw::isBlank(piece[last - 1]))
      --last;
    std::string line(piece + first, last - first);
    std::string written = line;
    for (char& c : written)
      if (c == '\t') c = ' ';
    auto startLine = [&](Seen& seen, const char* bytes, size_t length) {
      seen.text = bytes;
      seen.length = length;
      seen.lineNumber = number;
      seen.rules.clear();
      seen.findings.clear();
    };
    startLine(withTabs, line.data(), line.size());
    startLine(withBlanks, written.data(), written.size());
    if (startsFolded(line, "Boss,")) {
      tabs.checkBossLine(number, line.data(), line.size());
      blanks.checkBossLine(number, written.data(), written.size());
    } else if (startsFolded(line, "Point,")) {
      tabs.checkPointLine(number, line.data(), line.size());
      blanks.checkPointLine(number, written.data(), written.size());
    } else {
      startLine(withTabs, piece, pieceLength);
      tabs.checkDroppedLine(number, piece, pieceLength);
      continue;
    }
    FUZZ_CHECK(withTabs.findings == withBlanks.findings);
  }
  FUZZ_CHECK(tabs.fatalCount() + tabs.warningCount() == withTabs.total);
  FUZZ_CHECK(blanks.fatalCount() + blanks.warningCount() == withBlanks.total);
  FUZZ_CHECK(tabs.fatalLineCount() <= number && tabs.fatalLineCount() <= tabs.fatalCount());
  // The dropped lines go to one checker only.
  FUZZ_CHECK(blanks.fatalLineCount() <= tabs.fatalLineCount());
  return 0;
}
