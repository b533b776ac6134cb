// The filter that makes the node's segment out of a full point list: the
// "Boss," lines and the "Point," lines of the listed points, trimmed, with
// CR LF line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace nw {

// The longest piece of a point list that is handled as one line: what a line
// buffer of 2048 bytes holds. A longer line arrives as several pieces.
constexpr size_t kMaxListPiece = 2047;

// Splits a stream into the pieces that reading it line by line into a
// 2048-byte buffer gives: each piece ends after a line feed, or after
// kMaxListPiece bytes, or at the end of the file. NUL bytes are passed
// through like any other byte. The stream is read in large blocks, so a piece
// costs no read call and no allocation of its own.
class ListPieceReader {
 public:
  explicit ListPieceReader(FILE* in) : in_(in) {}
  ListPieceReader(const ListPieceReader&) = delete;
  ListPieceReader& operator=(const ListPieceReader&) = delete;

  // The next piece, writable and valid until the next call; false at the end
  // of the stream, or when it cannot be read further (failed() then).
  bool next(char*& piece, size_t& length);
  bool failed() const { return failed_; }

  // The first NUL byte, or tab, in the piece that next() gave last; null when
  // it has none. Both are rare in a point list, so the position of the next
  // one is kept instead of searching every piece.
  char* firstNul() { return firstInPiece(nul_); }
  char* firstTab() { return firstInPiece(tab_); }

 private:
  static constexpr size_t kBlock = 65536;

  // Where the next `byte` lies at or after the piece it was looked for from:
  // its index in buffer_, or end_ when there is none before end_.
  struct NextByte {
    char byte;
    size_t at;
  };
  void locate(NextByte& next, size_t from);
  char* firstInPiece(NextByte& next);

  FILE* in_;
  size_t pos_ = 0;
  size_t end_ = 0;
  size_t pieceStart_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
  NextByte nul_{'\0', 0};
  NextByte tab_{'\t', 0};
  char buffer_[kBlock + kMaxListPiece];
};

// The number after "Point," read as the standard decimal conversion of a
// 32-bit long reads it: white space (blank, \t, \n, \v, \f, \r) skipped, an
// optional sign, digits up to the first other byte; no digits give 0, and a
// value beyond the 32-bit range gives the nearest limit. Reads text up to end.
int32_t readListNumber(const char* text, const char* end);

// True when a "Point," line with this number is kept: the first configured
// entry with the number is always listed, or was last seen no more than
// activeDays days before today (a later day counts as seen today or after).
bool isListedPoint(int32_t number, int32_t today, int32_t activeDays);

// Reads the point list from pointList and writes the kept lines, each
// followed by "\r\n", to segment (opened in binary mode, so that every build
// writes the same bytes). A piece is prepared as it is judged: its text up to
// the first NUL byte, without the blanks, tabs, CR and LF at both ends, and
// with its tabs made blanks. Empty lines and ";" comments are dropped, as is
// every line that begins neither with "Boss," nor with "Point," (letters A
// to Z in any case).
// When crc is given, it receives the CRC register (started at 0xFFFFFFFF)
// over every byte written, so that the segment need not be read back for it.
// False when the segment could not be written in full.
bool filterPointList(FILE* pointList, FILE* segment, int32_t today, int32_t activeDays,
                     uint32_t* crc = nullptr);

}  // namespace nw
