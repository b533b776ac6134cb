// x86-64: 16 bytes at a time in SSE2 compares, which every processor of the
// build has; 32 bytes at a time in AVX2 compares.
#include <immintrin.h>

#include <cstring>

#include "driver/comma_scan.h"
#include "platform/cpu_support.h"

namespace nw {

namespace {

// The marks of a chunk of 16 or 32 bytes, byte i of it bit i.
struct Chunk {
  uint32_t commas;
  uint32_t digits;
  uint32_t dashes;
};

// The marks of one 64-byte word of a line, gathered from its chunks.
struct WordMarks {
  uint64_t commas = 0;
  uint64_t digits = 0;
  uint64_t dashes = 0;

  // The chunk's marks from its bit skip on, placed from bit shift on.
  void add(const Chunk& chunk, int skip, size_t shift) {
    commas |= uint64_t(chunk.commas >> skip) << shift;
    digits |= uint64_t(chunk.digits >> skip) << shift;
    dashes |= uint64_t(chunk.dashes >> skip) << shift;
  }

  void storeAs(size_t word, LineMarks& marks) const {
    marks.commas[word] = commas;
    marks.digits[word] = digits;
    marks.dashes[word] = dashes;
  }
};

// The marks of 16 bytes; the bytes outside 0x21 to 0x7E gather in outside.
inline Chunk markChunk(__m128i bytes, __m128i& outside) {
  // Bytes of 0x80 and above compare as negative, so below 0x21 and below
  // '0'.
  outside = _mm_or_si128(outside, _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x21)),
                                               _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F))));
  __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
  return {static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')))),
          static_cast<uint32_t>(_mm_movemask_epi8(digit)),
          static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'))))};
}

inline __m128i loadAt(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

bool markNarrow(const char* text, size_t length, LineMarks& marks) {
  __m128i outside = _mm_setzero_si128();
  size_t at = 0;
  // Whole words of 64 bytes, four chunks each.
  for (; at + 64 <= length; at += 64) {
    WordMarks whole;
    for (size_t chunk = 0; chunk < 64; chunk += 16)
      whole.add(markChunk(loadAt(text + at + chunk), outside), 0, chunk);
    whole.storeAs(at / 64, marks);
  }
  if (at == length) return _mm_movemask_epi8(outside) != 0;
  // The last word, in chunks of 16 and the bytes after them: the line's
  // last 16 when it has that many (those already taken shifted out of the
  // marks), else a copy padded with a letter, which is none of the bytes
  // marked.
  WordMarks last;
  size_t word = at / 64;
  for (; at + 16 <= length; at += 16)
    last.add(markChunk(loadAt(text + at), outside), 0, at % 64);
  if (at < length) {
    int rest = static_cast<int>(length - at);
    if (length >= 16) {
      last.add(markChunk(loadAt(text + length - 16), outside), 16 - rest, at % 64);
    } else {
      char padded[16];
      std::memset(padded, 'a', sizeof padded);
      std::memcpy(padded, text, length);
      last.add(markChunk(loadAt(padded), outside), 0, 0);
    }
  }
  last.storeAs(word, marks);
  return _mm_movemask_epi8(outside) != 0;
}

// The marks of 32 bytes; the bytes outside 0x21 to 0x7E gather in outside.
__attribute__((target("avx2"))) inline Chunk markWideChunk(__m256i bytes, __m256i& outside) {
  // Bytes of 0x80 and above compare as negative, so below 0x21 and below
  // '0'.
  outside =
      _mm256_or_si256(outside, _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(0x21), bytes),
                                               _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(0x7F))));
  __m256i digit = _mm256_and_si256(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8('0' - 1)),
                                   _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), bytes));
  return {
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(',')))),
      static_cast<uint32_t>(_mm256_movemask_epi8(digit)),
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('-'))))};
}

__attribute__((target("avx2"))) inline __m256i loadWide(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// A line of 32 bytes or more.
__attribute__((target("avx2"))) bool markWide(const char* text, size_t length, LineMarks& marks) {
  __m256i outside = _mm256_setzero_si256();
  size_t at = 0;
  // Whole words of 64 bytes, two chunks each.
  for (; at + 64 <= length; at += 64) {
    WordMarks whole;
    whole.add(markWideChunk(loadWide(text + at), outside), 0, 0);
    whole.add(markWideChunk(loadWide(text + at + 32), outside), 0, 32);
    whole.storeAs(at / 64, marks);
  }
  if (at < length) {
    // The last word: a chunk of 32 and the bytes after it, the line's last
    // 32 (those already taken shifted out of the marks).
    WordMarks last;
    size_t word = at / 64;
    if (at + 32 <= length) {
      last.add(markWideChunk(loadWide(text + at), outside), 0, 0);
      at += 32;
    }
    if (at < length) {
      int rest = static_cast<int>(length - at);
      last.add(markWideChunk(loadWide(text + length - 32), outside), 32 - rest, at % 64);
    }
    last.storeAs(word, marks);
  }
  bool unusual = _mm256_movemask_epi8(outside) != 0;
  _mm256_zeroupper();
  return unusual;
}

}  // namespace

LineScan bestLineScan() {
  static const LineScan best = cpuSupport().compare256 ? LineScan::kWide : LineScan::kNarrow;
  return best;
}

bool isLineScanSupported(LineScan way) {
  return way == LineScan::kNarrow || cpuSupport().compare256;
}

bool markLineWith(LineScan way, const char* text, size_t length, LineMarks& marks) {
  // A shorter line takes a chunk or two of 16.
  return way == LineScan::kWide && length >= 32 ? markWide(text, length, marks)
                                                : markNarrow(text, length, marks);
}

bool markLine(const char* text, size_t length, LineMarks& marks) {
  return markLineWith(bestLineScan(), text, length, marks);
}

}  // namespace nw
