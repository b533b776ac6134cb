// Reading a text file line by line, as a 2048-byte line buffer takes it,
// without one read call per line.
#pragma once

#include <cstddef>
#include <cstdio>

namespace nw {

// The longest piece of a text file that is handled as one line: what a line
// buffer of 2048 bytes holds. A longer line arrives as several pieces.
constexpr size_t kMaxLinePiece = 2047;

// Splits a stream into the pieces that reading it line by line into a
// 2048-byte buffer gives: each piece ends after a line feed, or after
// kMaxLinePiece bytes, or at the end of the file. NUL bytes are passed
// through like any other byte. The stream is read in large blocks, so a piece
// costs no read call and no allocation of its own.
class LinePieceReader {
 public:
  explicit LinePieceReader(FILE* in) : in_(in) {}
  LinePieceReader(const LinePieceReader&) = delete;
  LinePieceReader& operator=(const LinePieceReader&) = delete;

  // The next piece, writable and valid until the next call; false at the end
  // of the stream, or when it cannot be read further (failed() then, with
  // the system's reason in error(); the pieces read before it come first).
  bool next(char*& piece, size_t& length);
  bool failed() const { return failed_; }
  int error() const { return error_; }

  // The first NUL byte, or tab, in the piece that next() gave last; null when
  // it has none. Both are rare in the files read, so the position of the next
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
  int error_ = 0;
  NextByte nul_{'\0', 0};
  NextByte tab_{'\t', 0};
  char buffer_[kBlock + kMaxLinePiece];
};

}  // namespace nw
