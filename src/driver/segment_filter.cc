#include "driver/segment_filter.h"

#include <bitset>
#include <cstring>
#include <new>

#include "base/crc32.h"
#include "base/decimal.h"
#include "base/str.h"
#include "platform/byte_scan.h"
#include "register/point_table.h"

namespace nw {

namespace {

// The count bytes at p (at most 8) as a little-endian number, on any byte
// order.
inline uint64_t loadBytes(const char* p, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i)
    value |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
  return value;
}

constexpr uint64_t textBytes(const char* text, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i)
    value |= uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
  return value;
}

// A prefix of letters and a comma, compared 8 bytes at a time: 0x20 added
// to a letter A to Z makes it small, and only the two cases of a letter
// become that small letter.
struct Prefix {
  uint64_t bytes;    // the prefix in small letters
  uint64_t letters;  // 0x20 in the bytes that hold a letter
  size_t length;
};

constexpr Prefix kBoss{textBytes("boss,", 5), 0x20202020u, 5};
constexpr Prefix kPoint{textBytes("point,", 6), 0x2020202020u, 6};

// True when text (length bytes) begins with the prefix, letters A to Z folded.
inline bool hasPrefix(const char* text, size_t length, const Prefix& prefix) {
  return length >= prefix.length &&
         (loadBytes(text, prefix.length) | prefix.letters) == prefix.bytes;
}

// Collects the kept lines and writes them in large blocks, taking each block
// into the CRC register as it goes out. A long run of lines that go out as
// they came is written straight from where it lies.
class SegmentWriter {
 public:
  // With out null, the bytes only enter the CRC register.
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
  static constexpr size_t kBlock = 131072;
  static_assert(kBlock >= kMaxListPiece + 2, "a whole line fits in one block");

  void put(const char* bytes, size_t length) {
    crc_ = updateCrc(crc_, crcTable.data(), bytes, static_cast<int32_t>(length));
    if (out_ && std::fwrite(bytes, 1, length, out_) != length) ok_ = false;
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
  SegmentFilter(FILE* in, FILE* out, const PointNumberSet& listed, PointNumberSet* kept)
      : in_(in), writer_(out), listed_(listed), kept_(kept) {}

  SegmentWriter& writer() { return writer_; }
  const FilterCounts& counts() const { return counts_; }

  void run() {
    size_t end = 0;  // bytes in buffer_: a piece left unfinished, then the block read
    for (;;) {
      size_t got = std::fread(buffer_ + end, 1, kReadBlock, in_);
      end += got;
      bool atEnd = got == 0;
      markLineFeeds(buffer_, end, lineFeeds_, others_);
      size_t start = 0;
      for (size_t word = 0; word * 64 < end; ++word) {
        for (uint64_t mask = lineFeeds_[word]; mask != 0; mask &= mask - 1) {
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
    ++counts_.read;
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
    char lead = static_cast<char>(*line | 0x20);
    if (lead == 'b') {
      if (!hasPrefix(line, rest, kBoss)) return;
    } else if (lead == 'p') {
      if (!hasPrefix(line, rest, kPoint)) return;
      uint32_t number = listedNumber(line + kPoint.length, piece + length);
      if (number == 0) return;
      if (kept_) kept_->set(number);
    } else {
      return;
    }
    ++counts_.kept;
    // The kept line as a C string: up to the first NUL, trimmed at its end.
    bool others = hasOthers(at, length);
    const char* nul = others ? static_cast<const char*>(std::memchr(piece, '\0', length)) : nullptr;
    size_t last = nul ? static_cast<size_t>(nul - piece) : length;
    while (last > first && isBlank(piece[last - 1]))
      --last;
    // A line that had no NUL, no blank before it, no tab and ended in CR LF
    // goes out as it came, joined to the kept lines before it.
    bool asItCame = !nul && first == 0 && length - last == 2 && piece[last] == '\r' &&
                    piece[last + 1] == '\n' && !(others && std::memchr(piece, '\t', last));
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

  // The number after "Point," (text up to end) when it names a listed point,
  // else 0. The number is read as a 32-bit strtol reads it (saturated at the
  // limits).
  uint32_t listedNumber(const char* text, const char* end) const {
    // Most lines give 1 to 5 digits and then another byte: those are read
    // 8 bytes at once, without a branch for each digit. Take '0' from each
    // byte; a digit leaves 0 to 9, and only a byte past the first non-digit
    // can be changed by a borrow or carry. Each byte that is no digit gets its
    // top bit set, the digits are moved to the top bytes (the bytes below
    // become leading zeros), and pairs, fours and eights of them combine by
    // multiplication into one number.
    if (end - text >= 8) {
      uint64_t values = loadBytes(text, 8) - 0x3030303030303030u;
      uint64_t nonDigits = (values | (values + 0x7676767676767676u)) & 0x8080808080808080u;
      size_t digits = nonDigits ? static_cast<size_t>(__builtin_ctzll(nonDigits)) / 8 : 8;
      if (digits >= 1 && digits <= 5) {
        uint64_t v = values << (8 * (8 - digits));
        v = v * 10 + (v >> 8);
        v = ((v & 0x000000FF000000FFu) * (100 + (uint64_t(1000000) << 32)) +
             ((v >> 16) & 0x000000FF000000FFu) * (1 + (uint64_t(10000) << 32))) >>
            32;
        uint32_t value = static_cast<uint32_t>(v);
        return value >= 1 && value <= uint32_t(kMaxPointNumber) && listed_[value] ? value : 0;
      }
    }
    int32_t value = readDecimal(text, end, NumberOverflow::kSaturate).value;
    return value >= 1 && value <= kMaxPointNumber && listed_[static_cast<size_t>(value)]
               ? static_cast<uint32_t>(value)
               : 0;
  }

  // Whether the piece of length bytes at buffer_[at] holds a NUL or a tab.
  bool hasOthers(size_t at, size_t length) const {
    size_t last = at + length - 1;
    size_t word = at / 64;
    uint64_t bits = others_[word] & (~uint64_t(0) << (at % 64));
    for (; word < last / 64; bits = others_[++word]) {
      if (bits != 0) return true;
    }
    return (bits & (~uint64_t(0) >> (63 - last % 64))) != 0;
  }

  void endRun() {
    if (runEnd_ > runStart_) writer_.span(buffer_ + runStart_, runEnd_ - runStart_);
    runStart_ = runEnd_ = 0;
  }

  FILE* in_;
  FilterCounts counts_;
  SegmentWriter writer_;
  const PointNumberSet& listed_;
  PointNumberSet* kept_;
  // Kept lines that go out as they came and lie one after the other.
  size_t runStart_ = 0;
  size_t runEnd_ = 0;
  // Where the line feeds, and the NULs and tabs, of the buffer lie.
  uint64_t lineFeeds_[(kBufferSize + 63) / 64];
  uint64_t others_[(kBufferSize + 63) / 64];
  char buffer_[kBufferSize];
};

}  // namespace

bool isListedPoint(int32_t number, int32_t today, int32_t activeDays) {
  const PointEntry* entry = findPoint(number);
  if (!entry) return false;
  // 64-bit difference: any day number the data file holds gives its true age.
  return entry->alwaysListed != 0 || int64_t(today) - entry->lastSeen.n <= activeDays;
}

bool filterPointList(FILE* pointList, FILE* segment, int32_t today, int32_t activeDays,
                     uint32_t* crc, PointNumberSet* keptPoints, FilterCounts* counts) {
  // Whether each point number is listed, decided once for the run: 4 KiB that
  // stay in the cache, where judging every line by the register's entries
  // would fetch them from all over the heap.
  PointNumberSet listed;
  for (int32_t i = 0; i < pointTable.count; ++i) {
    int32_t number = pointTable[i]->number;
    listed[static_cast<size_t>(number)] = isListedPoint(number, today, activeDays);
  }
  // Large enough to be kept off the stack.
  if (keptPoints) keptPoints->reset();
  SegmentFilter* filter = new (std::nothrow) SegmentFilter(pointList, segment, listed, keptPoints);
  if (!filter) return false;
  filter->run();
  bool written = filter->writer().flush();
  if (crc) *crc = filter->writer().crc();
  if (counts) *counts = filter->counts();
  delete filter;
  return written;
}

}  // namespace nw
