#include "base/line_pieces.h"

#include <cerrno>
#include <cstring>

namespace nw {

bool LinePieceReader::next(char*& piece, size_t& length) {
  for (;;) {
    char* start = buffer_ + pos_;
    size_t available = end_ - pos_;
    size_t window = available < kMaxLinePiece ? available : kMaxLinePiece;
    if (const void* lineFeed = std::memchr(start, '\n', window)) {
      length = static_cast<size_t>(static_cast<const char*>(lineFeed) - start) + 1;
    } else if (available >= kMaxLinePiece) {
      length = kMaxLinePiece;
    } else if (atEnd_) {
      if (available == 0) return false;
      length = available;
    } else {
      // Less than a full piece is left and no line end in it: move it to the
      // front and read the next block behind it.
      std::memmove(buffer_, start, available);
      pos_ = 0;
      end_ = available;
      errno = 0;
      size_t got = std::fread(buffer_ + end_, 1, kBlock, in_);
      end_ += got;
      // A read error ends the stream as its end does, but is never taken
      // for it: nothing after it is read.
      if (std::ferror(in_)) {
        atEnd_ = true;
        failed_ = true;
        error_ = errno;
      } else if (got == 0) {
        atEnd_ = true;
      }
      locate(nul_, 0);
      locate(tab_, 0);
      continue;
    }
    piece = start;
    pieceStart_ = pos_;
    pos_ += length;
    return true;
  }
}

void LinePieceReader::locate(NextByte& next, size_t from) {
  const void* found = std::memchr(buffer_ + from, next.byte, end_ - from);
  next.at = found ? static_cast<size_t>(static_cast<const char*>(found) - buffer_) : end_;
}

char* LinePieceReader::firstInPiece(NextByte& next) {
  // A byte before this piece has been passed (or changed by the caller): look
  // again from here.
  if (next.at < pieceStart_) locate(next, pieceStart_);
  return next.at < pos_ ? buffer_ + next.at : nullptr;
}

}  // namespace nw
