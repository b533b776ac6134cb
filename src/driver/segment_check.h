// The check of the segment's lines by the rules that the point list
// coordinator's software applies to them: a line that breaks a fatal rule is
// dropped by the common processors (or makes them refuse the segment), one
// that breaks a warning rule is accepted by some and changed or dropped by
// others. The lines are judged one at a time, as the scan of the point list
// meets them, and every finding goes to the caller's function as it is made:
// nothing is collected, so a list of any length is checked in the same small
// memory.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/line_pieces.h"
#include "driver/comma_scan.h"
#include "netmail/address.h"
#include "register/point_table.h"

namespace nw {

enum class FindingSeverity { kFatal, kWarning };

// The rules, each with one severity (severityOf) and its few words
// (ruleText).
enum class SegmentRule {
  // What the segment holds.
  kPointBeforeBoss,   // a Point line before the first Boss line
  kBossMalformed,     // the Boss address is no zone:net/node, names a point, or has zone or net 0
  kBossPointSuffix,   // the Boss address ends in ".0"
  kBossOtherNode,     // the Boss line of another node than the node's own
  kOtherFormatPoint,  // ",N,Name,..." with a configured point's number: dropped by the filter
  // The line as a whole.
  kTooFewFields,   // fewer than seven comma-separated fields
  kEmptyField,     // an empty field other than the system, location and SysOp names
  kTrailingComma,  // a comma after the last field
  kLineLong,       // over kLongLine characters
  kLineTooLong,    // over kTooLongLine characters
  // Its bytes: printable ASCII only.
  kBlankInField,   // a blank, where the standard wants "_"
  kTabInField,     // a tab (the segment holds a blank in its place)
  kControlByte,    // any other byte below 0x20, or 0x7F
  kHighByte,       // a byte of 0x80 or above
  kByteOrderMark,  // the UTF-8 byte-order mark EF BB BF
  // The fields.
  kNumberMalformed,  // the number is not 1 to 32767 in digits only
  kNumberTwice,      // the number again under the same Boss line
  kEmptyName,        // an empty system name, location or SysOp name
  kSysopTooLong,     // a SysOp name over kLongestSysop characters
  kPhoneMalformed,   // the phone is neither digits and dashes nor -Unpublished-
  kUnpublishedCase,  // -Unpublished- in another letter case
  kSpeedUnknown,     // the speed is none of the standard's
  kSpeedAbove9600,   // a speed above 9600
  kUnlistedSpeed,    // a speed other than 300 without a listed phone
  kFlagTwice,        // the same whole flag twice
  kUTwice,           // the U flag twice
  kUserFlagLong,     // a user flag over kLongestUserFlag characters
  kCmWithT,          // CM together with a T time flag
  kManyXFlags,       // more than one X request flag
  kIpFlagMalformed,  // an IP flag that is not NAME[:address][:port]
  kIpDefaultPort,    // an IP flag that names its own default port
};
constexpr int kSegmentRuleCount = static_cast<int>(SegmentRule::kIpDefaultPort) + 1;

// The lengths the rules name.
constexpr size_t kLongLine = 157;
constexpr size_t kTooLongLine = 255;
constexpr size_t kLongestSysop = 36;
constexpr size_t kLongestUserFlag = 32;

FindingSeverity severityOf(SegmentRule rule);

// The rule in a few words, such as "speed above 9600".
const char* ruleText(SegmentRule rule);

struct SegmentFinding {
  int64_t lineNumber;  // the line of the point list, from 1
  int point;           // the number the line is kept by; 0 for a Boss line
  FindingSeverity severity;
  SegmentRule rule;
  std::string_view line;  // the line as the checker was given it; valid during the call only
};
using SegmentFindingFn = void (*)(const SegmentFinding& finding, void* context);

// Judges the lines of one segment in the order of the point list. Each
// kept line is given as the filter writes it, without its line end: trimmed,
// up to its first NUL. A tab may be given as it stands in the point list or
// as the blank the filter writes for it: either is fatal (kTabInField or
// kBlankInField). Each rule is reported at most once for a line, to
// onFinding as it is found. A checker holds about 10 KiB, whatever the length
// of the list, and allocates nothing.
class SegmentChecker {
 public:
  // ownAddress names the node whose Boss line is expected (its point is not
  // looked at). configuredPoints (a PointNumberSet) holds the numbers that
  // make a line the filter drops worth a finding; it must outlive the
  // checker.
  SegmentChecker(FtnAddress ownAddress, const std::bitset<kMaxPointNumber + 1>& configuredPoints,
                 SegmentFindingFn onFinding, void* context);

  // A kept line that begins with "Boss,": it starts a new section, in which
  // every number may be listed once again.
  void checkBossLine(int64_t lineNumber, const char* line, size_t length);

  // A kept line that begins with "Point,".
  void checkPointLine(int64_t lineNumber, const char* line, size_t length);

  // A piece of the point list that the filter drops, as it was read (blanks
  // and line end included). Only two kinds make a finding: a line in the
  // other point list format (",N,Name,...") whose number is a configured
  // point's, and a Boss line or a configured point's Point line behind a
  // UTF-8 byte-order mark, which the filter cannot tell for one. Any other
  // piece is passed over after a look at its first bytes.
  void checkDroppedLine(int64_t lineNumber, const char* piece, size_t length);

  int64_t fatalCount() const { return fatalCount_; }
  int64_t warningCount() const { return warningCount_; }
  // The lines with at least one fatal finding: those the coordinator drops.
  int64_t fatalLineCount() const { return fatalLineCount_; }

 private:
  // The line being judged.
  struct Line {
    int64_t number;
    int point;
    const char* text;
    size_t length;
    uint64_t reported;  // a bit for each rule reported for it
    bool fatal;
  };

  bool cleanPointLine(const char* text, size_t length);
  void report(Line& line, SegmentRule rule);
  size_t checkShape(Line& line);
  void checkBytes(Line& line);
  void checkBossAddress(Line& line, const char* address, size_t length);
  void checkNumber(Line& line, size_t at, size_t length);
  bool checkPhone(Line& line, size_t at, size_t length);
  void checkSpeed(Line& line, size_t at, size_t length, bool unlisted);
  void checkFlags(Line& line, size_t commas, size_t fields, size_t end);
  void checkIpFlag(Line& line, const char* flag, size_t length, int32_t defaultPort);
  void finishLine(const Line& line);
  void clearNumbers();

  FtnAddress own_;
  const std::bitset<kMaxPointNumber + 1>& configured_;
  SegmentFindingFn onFinding_;
  void* context_;
  int64_t fatalCount_ = 0;
  int64_t warningCount_ = 0;
  int64_t fatalLineCount_ = 0;
  bool bossSeen_ = false;
  // The numbers listed under the current Boss line, one bit each; a bit of
  // usedWords_ marks each word of numbers_ that holds one, so that a Boss
  // line clears only those.
  uint64_t numbers_[(kMaxPointNumber + 1) / 64];
  uint64_t usedWords_[(kMaxPointNumber + 1) / 64 / 64];
  // The places of the commas of the line being judged (of its first
  // kMaxLinePiece bytes, all that a kept line can have), and room for the
  // two that the listing writes past the last.
  uint16_t commas_[kMaxLinePiece + 2];
  // The commas, digits and dashes of the line being judged, a bit each.
  LineMarks marks_;
  LineScan scan_ = bestLineScan();
  // Each flag is compared with at most this many flags before it, so that
  // a line of a thousand flags costs no more than a bounded time per flag.
  static constexpr size_t kFlagsCompared = 64;
  // Of the last kFlagsCompared flags of the line being judged, the length
  // and the first 8 bytes (those past its end clear) of each, flag i at
  // i % kFlagsCompared.
  uint16_t flagLengths_[kFlagsCompared];
  uint64_t flagWords_[kFlagsCompared];
};

}  // namespace nw
