// Marking the commas, digits and dashes of a line of the point list, and
// finding whether it holds a byte that is not printable ASCII, many bytes at
// a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/line_pieces.h"

namespace nw {

// One bit for each byte of a line of up to kMaxLinePiece bytes: byte i is
// bit i % 64 of word i / 64.
struct LineMarks {
  static constexpr size_t kWords = (kMaxLinePiece + 63) / 64;
  uint64_t commas[kWords];
  uint64_t digits[kWords];  // '0' to '9'
  uint64_t dashes[kWords];
};

// The ways of marking: the narrow one every processor of the build has (on
// x86-64, 16-byte SSE2 compares), and 32-byte compares (AVX2).
enum class LineScan { kNarrow, kWide };

// The widest way the processor and the operating system support.
LineScan bestLineScan();

bool isLineScanSupported(LineScan way);

// Marks in marks the commas, digits and dashes of the length bytes of text
// (length at most kMaxLinePiece): the words that hold bytes of text are
// written, their bits past length clear; the words past them are left as
// they are. Returns true when a byte of text lies outside 0x21 to 0x7E (a
// blank, a control character, DEL, or 0x80 and above), else false. Reads no
// byte outside text. Uses bestLineScan().
bool markLine(const char* text, size_t length, LineMarks& marks);

// markLine with the given way, which must be supported; the wide way leaves
// the upper register state clean. The segment checker finds the way once
// and passes it for every line; the tests try each way.
bool markLineWith(LineScan way, const char* text, size_t length, LineMarks& marks);

}  // namespace nw
