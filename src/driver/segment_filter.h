// The filter that makes the node's segment out of a full point list: the
// "Boss," lines and the "Point," lines of the listed points, trimmed, with
// CR LF line ends.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/line_pieces.h"
#include "base/outcome.h"
#include "register/point_table.h"

namespace nw {

// The longest piece of a point list that is handled as one line.
constexpr size_t kMaxListPiece = kMaxLinePiece;

// The segment goes out in writes of this many bytes, each but the last.
constexpr size_t kSegmentBlock = 131072;

// A set of point numbers, one bit for each of 0 to kMaxPointNumber.
using PointNumberSet = std::bitset<kMaxPointNumber + 1>;

// True when a "Point," line with this number is kept: the first configured
// entry with the number is always listed, or was last seen no more than
// activeDays days before today (a later day counts as seen today or after).
bool isListedPoint(const PointRegister& points, int32_t number, int32_t today, int32_t activeDays);

// The days by which a point is listed: today, and DAY.
struct ListedDays {
  int32_t today;
  int32_t activeDays;
};

// What the scan counts of the point list.
struct FilterCounts {
  uint64_t read = 0;  // pieces of the point list, every one read
  uint64_t kept = 0;  // those written to the segment
};

// A line of the point list as the scan hands it on.
struct ListLine {
  uint64_t number;   // its place in the point list, from 1 (a piece counts as a line)
  const char* text;  // its text, without a line end
  size_t length;
  int32_t point;  // the number of a kept "Point," line; 0 for any other line
};

// What a caller of the scan looks at, line by line, in the order of the
// list: nothing of them is kept. In a long list the calls come from a second
// thread, beside the filter (driver/line_watch_relay.h), with a copy of each
// line; every call is made before scanPointList returns, and the watch's
// state is the caller's to read then.
struct ListLineWatch {
  // Each line the segment holds, as it is written there.
  void (*keptLine)(const ListLine& line, void* context) = nullptr;
  // Each piece the segment drops whose text begins with a comma (the point
  // list form without a keyword) or the byte 0xEF (a UTF-8 byte-order mark
  // before a keyword), as it was read: blanks, NULs and line end included.
  void (*droppedLine)(const ListLine& line, void* context) = nullptr;
  void* context = nullptr;
};

// What one scan of the point list gives.
struct ListScan {
  // The CRC register (started at 0xFFFFFFFF) over every byte of the segment.
  uint32_t crc = 0xFFFFFFFFu;
  FilterCounts counts;
  PointNumberSet listedPoints;  // the points whose "Point," lines the segment holds
  // What kept the scan from being done.
  enum Fault { kNoFault, kNoMemory, kListUnread, kSegmentUnwritten };
  Fault fault = kNoFault;
};

// Reads the point list from pointList once, and writes the segment's lines,
// each followed by "\r\n", to segment (opened in binary mode, so that every
// build writes the same bytes; null: nothing is written, the scan gives the
// CRC of what would be). A piece is prepared as it is judged: its text up to
// the first NUL byte, without the blanks, tabs, CR and LF at both ends, and
// with its tabs made blanks. Empty lines and ";" comments are dropped, as is
// every line that begins neither with "Boss," nor with "Point," (letters A
// to Z in any case); a "Point," line is kept when its point is listed
// (isListedPoint). The number after "Point," is read by readDecimal
// (base/decimal.h) in its signed form, saturated at the 32-bit limits, as the
// standard conversion of a 32-bit long reads it.
// The list is read in blocks of 128 KiB (16 KiB for its first 256 KiB) and
// the segment written in whole
// blocks of kSegmentBlock bytes (the last one excepted), so a file stream
// gains from being made unbuffered before the call.
// Done, scan holding what it found; or not done, scan.fault saying why and
// the outcome holding the system's reason: the scan's buffers could not be
// had (ENOMEM), the list could not be read to its end (a read error ends the
// list, nothing after it is judged), or the segment not written in full.
Outcome scanPointList(const PointRegister& points, ListedDays days, FILE* pointList, FILE* segment,
                      const ListLineWatch& watch, ListScan& scan);

}  // namespace nw
