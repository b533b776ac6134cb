#include "driver/segment_filter.h"

#include <cerrno>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/chars.h"
#include "base/crc32.h"
#include "base/decimal.h"
#include "base/little_endian.h"
#include "base/str.h"
#include "driver/byte_scan.h"
#include "driver/line_watch_relay.h"
#include "driver/point_numbers.h"
#include "platform/write_back.h"
#include "register/point_table.h"

namespace nw {

namespace {

constexpr FoldedPrefix kBoss = foldedPrefix("Boss,");

// Every line of the segment ends so, whatever line end it had in the list.
constexpr char kSegmentLineEnd[] = "\r\n";
constexpr size_t kSegmentLineEndLength = sizeof kSegmentLineEnd - 1;

// How many written bytes of the segment are flushed to the disk at a time
// while the filter goes on: large enough that the flushes cost nothing
// beside the filter, small enough that the flush at the end finds little
// left.
constexpr uint64_t kEarlyFlushSpan = 16 * kSegmentBlock;  // 2 MiB

// Whether a kept piece already ends in the segment's line end, right after
// its text (no blank before it).
bool endsAsSegmentLine(const char* piece, size_t length) {
  return length > kSegmentLineEndLength &&
         std::memcmp(piece + length - kSegmentLineEndLength, kSegmentLineEnd,
                     kSegmentLineEndLength) == 0 &&
         !isBlank(piece[length - kSegmentLineEndLength - 1]);
}

// Collects the kept lines and writes them in whole blocks of kSegmentBlock
// bytes (the last one excepted), taking each block into the CRC register as
// it goes out: every write starts and ends on a page of the file, so none
// has to merge with a page written before. A line that does not fit the
// block is carried over to the next one. Whole blocks of a long run of lines
// that go out as they came are written straight from where they lie.
class SegmentWriter {
 public:
  // With out null, the bytes only enter the CRC register.
  explicit SegmentWriter(FILE* out) : out_(out), earlyFlush_(out) {}

  // Bytes that go out as they are.
  void span(const char* bytes, size_t length) {
    if (used_ > 0) {
      size_t piece = length < kSegmentBlock - used_ ? length : kSegmentBlock - used_;
      std::memcpy(buffer_ + used_, bytes, piece);
      used_ += piece;
      if (used_ < kSegmentBlock) return;
      put(buffer_, kSegmentBlock);
      bytes += piece;
      length -= piece;
    }
    size_t whole = length - length % kSegmentBlock;
    if (whole > 0) put(bytes, whole);
    used_ = length - whole;
    std::memcpy(buffer_, bytes + whole, used_);
  }

  // A prepared line: its tabs made blanks, then the segment's line end.
  // Where its text now lies, as it is written (until the next call).
  const char* line(const char* text, size_t length) {
    char* to = buffer_ + used_;
    for (size_t i = 0; i < length; ++i)
      to[i] = text[i] == '\t' ? ' ' : text[i];
    std::memcpy(to + length, kSegmentLineEnd, kSegmentLineEndLength);
    used_ += length + kSegmentLineEndLength;
    if (used_ >= kSegmentBlock) {
      put(buffer_, kSegmentBlock);
      used_ -= kSegmentBlock;
      std::memcpy(buffer_, buffer_ + kSegmentBlock, used_);
      return buffer_ + used_ - length - kSegmentLineEndLength;
    }
    return to;
  }

  // Writes what is left; false once any block could not be written whole,
  // or a flush of the bytes written failed (errno then says why).
  bool finish() {
    if (used_ > 0) put(buffer_, used_);
    used_ = 0;
    if (!earlyFlush_.finish()) ok_ = false;
    return ok_;
  }

  // The register over every byte handed to the stream so far.
  uint32_t crc() const { return crc_; }

 private:
  void put(const char* bytes, size_t length) {
    crc_ = updateCrc(crc_, crcTable.data(), bytes, static_cast<int32_t>(length));
    if (!out_) return;
    if (std::fwrite(bytes, 1, length, out_) != length) ok_ = false;
    written_ += length;
    // A long segment goes to the disk while the filter works; a short one
    // is left to its flush at the end.
    if (written_ - flushAsked_ >= kEarlyFlushSpan) {
      earlyFlush_.request();
      flushAsked_ = written_;
    }
  }

  FILE* out_;
  EarlyFlush earlyFlush_;
  uint64_t written_ = 0;     // bytes handed to the file
  uint64_t flushAsked_ = 0;  // of those, the ones an early flush was asked for
  size_t used_ = 0;          // bytes of the block being collected, always < kSegmentBlock
  bool ok_ = true;
  uint32_t crc_ = 0xFFFFFFFFu;
  // A block and room for the line that crosses its end.
  char buffer_[kSegmentBlock + kMaxListPiece + kSegmentLineEndLength];
};

// Reads the list in large blocks, finds the line feeds of a block in one
// pass, and judges each piece where it lies. Pieces are what a 2048-byte line
// buffer would take: up to a line feed, or kMaxListPiece bytes, or the end of
// the file.
class SegmentFilter {
 public:
  SegmentFilter(FILE* in, FILE* out, const PointNumberSet& listed, const ListLineWatch& watch,
                PointNumberSet& kept)
      : in_(in), writer_(out), listed_(listed), watch_(watch), kept_(kept) {}

  SegmentWriter& writer() { return writer_; }
  const FilterCounts& counts() const { return counts_; }
  int readError() const { return readError_; }

  void run() {
    size_t end = 0;  // bytes in buffer_: a piece left unfinished, then the block read
    uint64_t listRead = 0;
    for (;;) {
      errno = 0;
      // A short list is read in small blocks, through the same few pages of
      // the buffer, which the system then gives once; a long one goes on in
      // whole blocks after its first kFirstBlocks bytes.
      size_t block = listRead < kFirstBlocks ? kFirstBlock : kReadBlock;
      size_t got = std::fread(buffer_ + end, 1, block, in_);
      listRead += got;
      end += got;
      // A read error ends the list here, as its end would; nothing after it
      // is read, so that no part of the list is missed unseen.
      bool failed = std::ferror(in_) != 0;
      if (failed) readError_ = errno != 0 ? errno : EIO;
      bool atEnd = got == 0 || failed;
      markLineFeeds(buffer_, end, lineFeeds_, nulsAndTabs_);
      size_t start = 0;
      size_t words = (end + 63) / 64;
      words_ = words;
      nulOrTabFrom_ = SIZE_MAX;
      for (size_t word = 0; word < words; word += kWordsAtOnce) {
        size_t count = listLineEnds(word, std::min(words, word + kWordsAtOnce));
        // The numbers of the "Point," lines that need no other look: such a
        // line is only dropped or kept.
        readPointNumbers(buffer_, static_cast<uint32_t>(start), lineEnds_, count, kMaxListPiece,
                         numbers_);
        for (size_t i = 0; i < count; ++i) {
          size_t lineEnd = lineEnds_[i];
          if (uint32_t number = numbers_[i]) {
            ++counts_.read;
            if (number <= uint32_t(kMaxPointNumber) && listed_[number])
              keep(start, lineEnd - start, 0, number);
            start = lineEnd;
            continue;
          }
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
  static constexpr size_t kFirstBlock = 16384;
  static constexpr uint64_t kFirstBlocks = 262144;
  static constexpr size_t kBufferSize = kMaxListPiece + kReadBlock;
  // Line ends are listed for this many words of the marks at a time.
  static constexpr size_t kWordsAtOnce = 64;

  // Lists in lineEnds_ the offset after each line feed that words first to
  // last (not included) mark; returns how many. The ends of a word are
  // written without a branch for each: two at once, whatever the word holds
  // (the count moves on by the ones that are there), so that the processor
  // need not guess the number of lines in a word, which changes from word to
  // word; a word of 64 bytes holds more than two line ends only where lines
  // are short.
  size_t listLineEnds(size_t first, size_t last) {
    size_t count = 0;
    for (size_t word = first; word < last; ++word) {
      uint64_t mask = lineFeeds_[word];
      uint32_t base = static_cast<uint32_t>(word * 64 + 1);
      uint32_t* to = lineEnds_ + count;
      for (int k = 0; k < 2; ++k) {
        to[k] = base + lowestBit(mask);
        count += mask != 0;
        mask &= mask - 1;
      }
      for (to += 2; mask != 0; mask &= mask - 1) {
        *to++ = base + lowestBit(mask);
        ++count;
      }
    }
    return count;
  }

  // The place of the lowest bit set; any place when none is (that end lies
  // past the count, and is not read).
  static uint32_t lowestBit(uint64_t mask) {
    return static_cast<uint32_t>(__builtin_ctzll(mask | (uint64_t(1) << 63)));
  }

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
    if (*line == ',' || *line == '\xEF') {
      if (watch_.droppedLine) watch_.droppedLine({counts_.read, piece, length, 0}, watch_.context);
      return;
    }
    if (lead == 'b') {
      if (!kBoss.begins(line, rest)) return;
    } else if (lead == 'p') {
      if (!kPointPrefix.begins(line, rest)) return;
      uint32_t number = listedNumber(line + kPointPrefix.length, piece + length);
      if (number == 0) return;
      keep(at, length, first, number);
      return;
    } else {
      return;
    }
    keep(at, length, first, 0);
  }

  // Hands on the kept piece of length bytes at buffer_[at], whose text
  // starts first bytes in; number is that of its point, 0 for a "Boss," line.
  void keep(size_t at, size_t length, size_t first, uint32_t number) {
    ++counts_.kept;
    if (number != 0) kept_.set(number);
    const char* piece = buffer_ + at;
    // A line that has no NUL, no tab and no blank around its text and ends in
    // the segment's line end goes out as it came, joined to the kept lines
    // before it.
    bool nulOrTab = hasNulOrTab(at, length);
    if (!nulOrTab && first == 0 && endsAsSegmentLine(piece, length)) {
      if (runEnd_ != at) {
        endRun();
        runStart_ = at;
      }
      runEnd_ = at + length;
      if (watch_.keptLine)
        watch_.keptLine(
            {counts_.read, piece, length - kSegmentLineEndLength, static_cast<int32_t>(number)},
            watch_.context);
      return;
    }
    // Any other kept line as a C string: up to the first NUL, trimmed at
    // its end, its tabs made blanks.
    size_t last = preparedEnd(piece, length, first, nulOrTab);
    endRun();
    const char* written = writer_.line(piece + first, last - first);
    if (watch_.keptLine)
      watch_.keptLine({counts_.read, written, last - first, static_cast<int32_t>(number)},
                      watch_.context);
  }

  // Where the prepared text of the piece of length bytes at piece ends: at
  // its first NUL (when nulOrTab says it may hold one), less the blanks
  // before that.
  static size_t preparedEnd(const char* piece, size_t length, size_t first, bool nulOrTab) {
    const char* nul =
        nulOrTab ? static_cast<const char*>(std::memchr(piece, '\0', length)) : nullptr;
    size_t last = nul ? static_cast<size_t>(nul - piece) : length;
    while (last > first && isBlank(piece[last - 1]))
      --last;
    return last;
  }

  // The number after "Point," (text up to end) when it names a listed point,
  // else 0. The number is read as a 32-bit strtol reads it (saturated at the
  // limits); most lines give 1 to 5 digits and then another byte, which are
  // read 8 bytes at once.
  uint32_t listedNumber(const char* text, const char* end) const {
    int32_t value = end - text >= 8 ? shortNumberAt(loadLittleEndian(text, 8)) : -1;
    if (value < 0) value = readDecimal(text, end, NumberOverflow::kSaturate).value;
    return value >= 1 && value <= kMaxPointNumber && listed_[static_cast<size_t>(value)]
               ? static_cast<uint32_t>(value)
               : 0;
  }

  // Whether the piece of length bytes at buffer_[at] holds a NUL or a tab.
  // They are rare: the first one at or after a place is looked for once and
  // kept, and serves every piece up to it.
  bool hasNulOrTab(size_t at, size_t length) {
    if (nulOrTabFrom_ > at || nextNulOrTab_ < at) {
      size_t word = at / 64;
      uint64_t bits = nulsAndTabs_[word] & (~uint64_t(0) << (at % 64));
      while (bits == 0 && ++word < words_)
        bits = nulsAndTabs_[word];
      nulOrTabFrom_ = at;
      nextNulOrTab_ = bits ? word * 64 + static_cast<size_t>(__builtin_ctzll(bits)) : SIZE_MAX;
    }
    return nextNulOrTab_ < at + length;
  }

  void endRun() {
    if (runEnd_ > runStart_) writer_.span(buffer_ + runStart_, runEnd_ - runStart_);
    runStart_ = runEnd_ = 0;
  }

  FILE* in_;
  FilterCounts counts_;
  SegmentWriter writer_;
  const PointNumberSet& listed_;
  const ListLineWatch& watch_;
  PointNumberSet& kept_;
  // Kept lines that go out as they came and lie one after the other.
  size_t runStart_ = 0;
  size_t runEnd_ = 0;
  // The line ends that listLineEnds found, and room for the two it writes
  // past the last; the numbers readPointNumbers gives for those lines.
  uint32_t lineEnds_[kWordsAtOnce * 64 + 2];
  uint32_t numbers_[kWordsAtOnce * 64];
  // Where the line feeds, and the NULs and tabs, of the buffer lie, in
  // words_ words; the first NUL or tab at or after nulOrTabFrom_ (SIZE_MAX:
  // none looked for yet) lies at nextNulOrTab_ (SIZE_MAX: none).
  int readError_ = 0;  // the system's reason when the list was not read to its end
  size_t words_ = 0;
  size_t nulOrTabFrom_ = SIZE_MAX;
  size_t nextNulOrTab_ = SIZE_MAX;
  uint64_t lineFeeds_[(kBufferSize + 63) / 64];
  uint64_t nulsAndTabs_[(kBufferSize + 63) / 64];
  char buffer_[kBufferSize];
};

}  // namespace

bool isListedPoint(const PointRegister& points, int32_t number, int32_t today, int32_t activeDays) {
  const PointEntry* entry = points.findPoint(number);
  if (!entry) return false;
  // 64-bit difference: any day number the data file holds gives its true age.
  return entry->alwaysListed != 0 || int64_t(today) - entry->lastSeen.n <= activeDays;
}

Outcome scanPointList(const PointRegister& points, ListedDays days, FILE* pointList, FILE* segment,
                      const ListLineWatch& watch, ListScan& scan) {
  scan = ListScan();
  // Whether each point number is listed, decided once for the run: 4 KiB that
  // stay in the cache, where judging every line by the register's entries
  // would fetch them from all over the heap.
  PointNumberSet listed;
  for (int32_t i = 0; i < points.count(); ++i) {
    int32_t number = points[i]->number;
    listed[static_cast<size_t>(number)] =
        isListedPoint(points, number, days.today, days.activeDays);
  }
  // The watch works on a thread of its own in a long list, beside the
  // filter.
  LineWatchRelay relay(watch);
  // The filter's buffers are far too large for the stack.
  SegmentFilter* filter = new (std::nothrow)
      SegmentFilter(pointList, segment, listed, relay.watch(), scan.listedPoints);
  if (!filter) {
    scan.fault = ListScan::kNoMemory;
    return Outcome::failure(ENOMEM);
  }
  errno = 0;
  filter->run();
  bool written = filter->writer().finish();
  int writeError = errno;
  relay.finish();
  scan.crc = filter->writer().crc();
  scan.counts = filter->counts();
  int readError = filter->readError();
  delete filter;
  if (!written) {
    scan.fault = ListScan::kSegmentUnwritten;
    return Outcome::failure(writeError != 0 ? writeError : EIO);
  }
  if (readError != 0) {
    scan.fault = ListScan::kListUnread;
    return Outcome::failure(readError);
  }
  return Outcome::success();
}

}  // namespace nw
