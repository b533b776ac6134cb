#include "driver/segment_filter.h"

#include <bitset>
#include <cstring>

#include "base/crc32.h"
#include "base/str.h"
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
// into the CRC register as it goes out.
class SegmentWriter {
 public:
  explicit SegmentWriter(FILE* out) : out_(out) {}

  void line(const char* text, size_t length) {
    if (used_ + length + 2 > sizeof buffer_) flush();
    std::memcpy(buffer_ + used_, text, length);
    used_ += length;
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
  }

  // False once any block could not be written whole.
  bool flush() {
    if (used_ > 0) {
      crc_ = updateCrc(crc_, crcTable.data(), buffer_, static_cast<int32_t>(used_));
      if (std::fwrite(buffer_, 1, used_, out_) != used_) ok_ = false;
    }
    used_ = 0;
    return ok_;
  }

  // The register over every byte handed to the stream so far.
  uint32_t crc() const { return crc_; }

 private:
  static constexpr size_t kBlock = 65536;
  static_assert(kBlock >= kMaxListPiece + 2, "a whole line fits in one block");
  FILE* out_;
  size_t used_ = 0;
  bool ok_ = true;
  uint32_t crc_ = 0xFFFFFFFFu;
  char buffer_[kBlock];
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
  ListPieceReader reader(pointList);
  SegmentWriter writer(segment);
  char* piece;
  size_t length;
  while (reader.next(piece, length)) {
    size_t first = 0;
    while (first < length && isBlank(piece[first]))
      ++first;
    // Only a line that begins with a letter of "Boss," or "Point," can be
    // kept; the others are dropped without looking further.
    if (first == length) continue;
    char lead = foldLetter(piece[first]);
    if (lead != 'b' && lead != 'p') continue;
    // Whether the line is kept is judged on the piece as it came: the
    // prefixes hold no blank and no NUL, and the number stops at the first
    // byte that is neither white space nor a digit, so the NUL and the blanks
    // that end the prepared line give the same result as cutting them off.
    char* line = piece + first;
    size_t rest = length - first;
    bool keep;
    if (lead == 'b') {
      keep = hasPrefix(line, rest, kBossPrefix, kBossLength);
    } else {
      int32_t number = 0;
      keep = hasPrefix(line, rest, kPointPrefix, kPointLength) &&
             (number = readListNumber(line + kPointLength, line + rest)) >= 1 &&
             number <= kMaxPointNumber && listed[static_cast<size_t>(number)];
    }
    if (!keep) continue;
    // The kept line as a C string: up to the first NUL, trimmed at its end.
    const char* nul = reader.firstNul();
    size_t last = nul ? static_cast<size_t>(nul - piece) : length;
    while (last > first && isBlank(piece[last - 1]))
      --last;
    size_t lineLength = last - first;
    // Tabs never decide whether a line is kept, so they are made blanks only
    // in the lines written.
    char* lineEnd = line + lineLength;
    for (char* tab = reader.firstTab(); tab && tab < lineEnd; ++tab) {
      if (*tab == '\t') *tab = ' ';
    }
    writer.line(line, lineLength);
  }
  bool written = writer.flush();
  if (crc) *crc = writer.crc();
  return written;
}

}  // namespace nw
