// x86-64: 16 bytes at a time in SSE2 compares, which every processor of the
// build has.
#include "driver/comma_scan.h"

#include <emmintrin.h>

#include <cstring>

namespace nw {

bool markLine(const char* text, size_t length, LineMarks& marks) {
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i dash = _mm_set1_epi8('-');
  const __m128i belowDigits = _mm_set1_epi8('0' - 1);
  const __m128i aboveDigits = _mm_set1_epi8('9' + 1);
  const __m128i lowest = _mm_set1_epi8(0x21);
  const __m128i del = _mm_set1_epi8(0x7F);
  __m128i outside = _mm_setzero_si128();
  // The marks of 64 bytes gather in one word each.
  uint64_t commas = 0;
  uint64_t digits = 0;
  uint64_t dashes = 0;
  // Takes the chunk that starts at `at` (a multiple of 16) from bytes, which
  // hold it shifted up by `skip` bytes (bytes of the line before it).
  auto take = [&](size_t at, __m128i bytes, int skip) {
    // Bytes of 0x80 and above compare as negative, so below 0x21.
    outside = _mm_or_si128(outside,
                           _mm_or_si128(_mm_cmplt_epi8(bytes, lowest), _mm_cmpeq_epi8(bytes, del)));
    __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(bytes, belowDigits), _mm_cmplt_epi8(bytes, aboveDigits));
    int shift = static_cast<int>(at % 64);
    auto place = [&](__m128i found) {
      return uint64_t(static_cast<uint32_t>(_mm_movemask_epi8(found)) >> skip) << shift;
    };
    commas |= place(_mm_cmpeq_epi8(bytes, comma));
    digits |= place(digit);
    dashes |= place(_mm_cmpeq_epi8(bytes, dash));
  };
  auto store = [&](size_t word) {
    marks.commas[word] = commas;
    marks.digits[word] = digits;
    marks.dashes[word] = dashes;
    commas = digits = dashes = 0;
  };
  size_t at = 0;
  for (; at + 16 <= length; at += 16) {
    take(at, _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)), 0);
    if (at % 64 == 48) store(at / 64);
  }
  if (at < length) {
    // The last bytes: the line's last 16 when it has that many (those
    // already taken shifted out of the marks), else a copy padded with a
    // letter, which is none of the bytes marked.
    int rest = static_cast<int>(length - at);
    if (length >= 16) {
      take(at, _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + length - 16)), 16 - rest);
    } else {
      char padded[16];
      std::memset(padded, 'a', sizeof padded);
      std::memcpy(padded, text, length);
      take(at, _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded)), 0);
    }
  }
  if (length % 64 != 0) store(length / 64);
  return _mm_movemask_epi8(outside) != 0;
}

}  // namespace nw
