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

// Marks in marks the commas, digits and dashes of the length bytes of text
// (length at most kMaxLinePiece): the words that hold bytes of text are
// written, their bits past length clear; the words past them are left as
// they are. Returns true when a byte of text lies outside 0x21 to 0x7E (a
// blank, a control character, DEL, or 0x80 and above), else false. Reads no
// byte outside text.
bool markLine(const char* text, size_t length, LineMarks& marks);

}  // namespace nw
