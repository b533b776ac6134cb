// The filter that makes the node's segment out of a full point list: the
// "Boss," lines and the "Point," lines of the listed points, trimmed, with
// CR LF line ends.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/line_pieces.h"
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

// What filterPointList counts of the point list.
struct FilterCounts {
  uint64_t read = 0;  // pieces of the point list, every one read
  uint64_t kept = 0;  // those written to the segment
};

// Reads the point list from pointList and writes the kept lines, each
// followed by "\r\n", to segment (opened in binary mode, so that every build
// writes the same bytes). A piece is prepared as it is judged: its text up to
// the first NUL byte, without the blanks, tabs, CR and LF at both ends, and
// with its tabs made blanks. Empty lines and ";" comments are dropped, as is
// every line that begins neither with "Boss," nor with "Point," (letters A
// to Z in any case). The number after "Point," is read by readDecimal
// (base/decimal.h) in its signed form, saturated at the 32-bit limits, as the
// standard conversion of a 32-bit long reads it.
// When crc is given, it receives the CRC register (started at 0xFFFFFFFF)
// over every byte written, so that the segment need not be read back for it.
// With segment null nothing is written anywhere: crc then receives the
// register over the segment that would have been written.
// When keptPoints is given, it receives the numbers of the points whose
// "Point," lines were kept (at least one); when counts is given, the number
// of pieces read and kept.
// The list is read in blocks of 128 KiB and the segment written in whole
// blocks of kSegmentBlock bytes (the last one excepted), so a file stream
// gains from being made unbuffered before the first call.
// False when the segment could not be written in full. A read error of
// pointList ends the list where it happens, as its end does; the caller
// tells the two apart by ferror(pointList), and on a true result errno then
// holds the reason.
bool filterPointList(const PointRegister& points, FILE* pointList, FILE* segment, int32_t today,
                     int32_t activeDays, uint32_t* crc = nullptr,
                     PointNumberSet* keptPoints = nullptr, FilterCounts* counts = nullptr);

}  // namespace nw
