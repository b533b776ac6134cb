#include "driver/segment_filter.h"

#include <bitset>
#include <cstring>
#include <new>

#include "base/crc32.h"
#include "base/str.h"
#include "platform/byte_scan.h"
#include "register/point_table.h"

namespace nw {

namespace {

constexpr char kBossPrefix[] = "boss,";
constexpr char kPointPrefix[] = "point,";
constexpr size_t kBossLength = sizeof kBossPrefix - 1;
constexpr size_t kPointLength = sizeof kPointPrefix - 1;

// The white space that the decimal conversion skips.
bool isNumberSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char foldLetter(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when text (length bytes) begins with the lower-case prefix, letters
// A to Z folded.
bool hasPrefix(const char* text, size_t length, const char* prefix, size_t prefixLength) {
  if (length < prefixLength) return false;
  for (size_t i = 0; i < prefixLength; ++i) {
    if (foldLetter(text[i]) != prefix[i]) return false;
  }
  return true;
}

// Collects the kept lines and writes them in large blocks, taking each block
// into the CRC register as it goes out. A long run of lines that go out as
// they came is written straight from where it lies.
class SegmentWriter {
 public:
  explicit SegmentWriter(FILE* out) : out_(out) {}

  // Bytes that go out as they are.
  void span(const char* bytes, size_t length) {
    if (length > sizeof buffer_ - used_) {
      flush();
      if (length >= sizeof buffer_) {
        put(bytes, length);
        return;
      }
    }
    std::memcpy(buffer_ + used_, bytes, length);
    used_ += length;
  }

  // A prepared line: its tabs made blanks, then "\r\n".
  void line(const char* text, size_t length) {
    if (used_ + length + 2 > sizeof buffer_) flush();
    char* to = buffer_ + used_;
    for (size_t i = 0; i < length; ++i)
      to[i] = text[i] == '\t' ? ' ' : text[i];
    used_ += length;
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
  }

  // False once any block could not be written whole.
  bool flush() {
    if (used_ > 0) put(buffer_, used_);
    used_ = 0;
    return ok_;
  }

  // The register over every byte handed to the stream so far.
  uint32_t crc() const { return crc_; }

 private:
  static constexpr size_t kBlock = 65536;
  static_assert(kBlock >= kMaxListPiece + 2, "a whole line fits in one block");

  void put(const char* bytes, size_t length) {
    crc_ = updateCrc(crc_, crcTable.data(), bytes, static_cast<int32_t>(length));
    if (std::fwrite(bytes, 1, length, out_) != length) ok_ = false;
  }

  FILE* out_;
  size_t used_ = 0;
  bool ok_ = true;
  uint32_t crc_ = 0xFFFFFFFFu;
  char buffer_[kBlock];
};

// Reads the list in large blocks, finds the line feeds of a block in one
// pass, and judges each piece where it lies. Pieces are what a 2048-byte line
// buffer would take: up to a line feed, or kMaxListPiece bytes, or the end of
// the file.
class SegmentFilter {
 public:
  SegmentFilter(FILE* in, SegmentWriter& writer, const std::bitset<kMaxPointNumber + 1>& listed)
      : in_(in), writer_(writer), listed_(listed) {}

  void run() {
    size_t end = 0;  // bytes in buffer_: a piece left unfinished, then the block read
    for (;;) {
      size_t got = std::fread(buffer_ + end, 1, kReadBlock, in_);
      end += got;
      bool atEnd = got == 0;
      special_ = markLineFeeds(buffer_, end, masks_);
      size_t start = 0;
      for (size_t word = 0; word * 64 < end; ++word) {
        for (uint64_t mask = masks_[word]; mask != 0; mask &= mask - 1) {
          size_t lineEnd = word * 64 + static_cast<size_t>(__builtin_ctzll(mask)) + 1;
          while (lineEnd - start > kMaxListPiece) {
            judge(start, kMaxListPiece);
            start += kMaxListPiece;
          }
          judge(start, lineEnd - start);
          start = lineEnd;
        }
      }
      while (end - start >= kMaxListPiece) {
        judge(start, kMaxListPiece);
        start += kMaxListPiece;
      }
      if (atEnd && end > start) judge(start, end - start);
      endRun();
      if (atEnd) return;
      // The unfinished piece moves to the front; the next block goes behind.
      std::memmove(buffer_, buffer_ + start, end - start);
      end -= start;
    }
  }

 private:
  static constexpr size_t kReadBlock = 131072;
  static constexpr size_t kBufferSize = kMaxListPiece + kReadBlock;

  // Judges the piece of length bytes at buffer_[at] and hands on a kept one.
  void judge(size_t at, size_t length) {
    const char* piece = buffer_ + at;
    size_t first = 0;
    while (first < length && isBlank(piece[first]))
      ++first;
    // Only a line that begins with a letter of "Boss," or "Point," can be
    // kept; the others are dropped without looking further. Whether it is
    // kept is judged on the piece as it came: the prefixes hold no blank and
    // no NUL, and the number stops at the first byte that is neither white
    // space nor a digit, so the NUL and the blanks that end the prepared line
    // give the same result as cutting them off.
    if (first == length) return;
    const char* line = piece + first;
    size_t rest = length - first;
    char lead = foldLetter(*line);
    if (lead == 'b') {
      if (!hasPrefix(line, rest, kBossPrefix, kBossLength)) return;
    } else if (lead == 'p') {
      if (!hasPrefix(line, rest, kPointPrefix, kPointLength) ||
          !isListedNumber(line + kPointLength, piece + length))
        return;
    } else {
      return;
    }
    // The kept line as a C string: up to the first NUL, trimmed at its end.
    const char* nul =
        special_ ? static_cast<const char*>(std::memchr(piece, '\0', length)) : nullptr;
    size_t last = nul ? static_cast<size_t>(nul - piece) : length;
    while (last > first && isBlank(piece[last - 1]))
      --last;
    // A line that had no NUL, no blank before it, no tab and ended in CR LF
    // goes out as it came, joined to the kept lines before it.
    bool asItCame = !nul && first == 0 && length - last == 2 && piece[last] == '\r' &&
                    piece[last + 1] == '\n' && !(special_ && std::memchr(piece, '\t', last));
    if (asItCame) {
      if (runEnd_ != at) {
        endRun();
        runStart_ = at;
      }
      runEnd_ = at + length;
      return;
    }
    endRun();
    writer_.line(line, last - first);
  }

  // Whether the number after "Point," (text up to end) names a listed point.
  // A sign of minus gives no number above 0, and digits past the highest
  // point number can only give a number above it, so reading stops there.
  bool isListedNumber(const char* text, const char* end) const {
    while (text < end && isNumberSpace(*text))
      ++text;
    if (text < end && (*text == '-' || *text == '+')) {
      if (*text++ == '-') return false;
    }
    int32_t value = 0;
    for (; text < end && *text >= '0' && *text <= '9'; ++text) {
      value = value * 10 + (*text - '0');
      if (value > kMaxPointNumber) return false;
    }
    return value >= 1 && listed_[static_cast<size_t>(value)];
  }

  void endRun() {
    if (runEnd_ > runStart_) writer_.span(buffer_ + runStart_, runEnd_ - runStart_);
    runStart_ = runEnd_ = 0;
  }

  FILE* in_;
  SegmentWriter& writer_;
  const std::bitset<kMaxPointNumber + 1>& listed_;
  bool special_ = false;  // the block holds a NUL or a tab
  // Kept lines that go out as they came and lie one after the other.
  size_t runStart_ = 0;
  size_t runEnd_ = 0;
  uint64_t masks_[(kBufferSize + 63) / 64];
  char buffer_[kBufferSize];
};

}  // namespace

int32_t readListNumber(const char* text, const char* end) {
  while (text < end && isNumberSpace(*text))
    ++text;
  bool negative = false;
  if (text < end && (*text == '-' || *text == '+')) negative = *text++ == '-';
  // Accumulates in 64 bits and stops growing past the 32-bit range, so no
  // length of digits can overflow.
  constexpr int64_t kLimit = int64_t(INT32_MAX) + 1;
  int64_t value = 0;
  for (; text < end && *text >= '0' && *text <= '9'; ++text) {
    if (value < kLimit) value = value * 10 + (*text - '0');
  }
  if (negative) return value >= kLimit ? INT32_MIN : static_cast<int32_t>(-value);
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

bool isListedPoint(int32_t number, int32_t today, int32_t activeDays) {
  const PointEntry* entry = findPoint(number);
  if (!entry) return false;
  // 64-bit difference: any day number the data file holds gives its true age.
  return entry->alwaysListed != 0 || int64_t(today) - entry->lastSeen.n <= activeDays;
}

bool filterPointList(FILE* pointList, FILE* segment, int32_t today, int32_t activeDays,
                     uint32_t* crc) {
  // Whether each point number is listed, decided once for the run: 4 KiB that
  // stay in the cache, where judging every line by the register's entries
  // would fetch them from all over the heap.
  std::bitset<kMaxPointNumber + 1> listed;
  for (int32_t i = 0; i < pointTable.count; ++i) {
    int32_t number = pointTable[i]->number;
    listed[static_cast<size_t>(number)] = isListedPoint(number, today, activeDays);
  }
  SegmentWriter writer(segment);
  // Large enough to be kept off the stack.
  SegmentFilter* filter = new (std::nothrow) SegmentFilter(pointList, writer, listed);
  if (!filter) return false;
  filter->run();
  delete filter;
  bool written = writer.flush();
  if (crc) *crc = writer.crc();
  return written;
}

}  // namespace nw
