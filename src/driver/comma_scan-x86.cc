// x86-64: 16 bytes at a time in SSE2 compares, which every processor of the
// build has.
#include "driver/comma_scan.h"

#include <emmintrin.h>

#include <cstring>

namespace nw {

size_t listCommas(const char* text, size_t length, uint16_t* commas, bool* unusual) {
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i lowest = _mm_set1_epi8(0x21);
  const __m128i del = _mm_set1_epi8(0x7F);
  size_t count = 0;
  uint32_t odd = 0;
  // The commas of 64 bytes gather in one word of bits, listed with one step
  // for each comma.
  uint64_t bits = 0;
  // Takes the chunk that starts at `at` (a multiple of 16) from the bytes
  // marked in inChunk of `bytes`, which hold them shifted up by `skip`.
  auto take = [&](size_t at, __m128i bytes, uint32_t inChunk, int skip, bool last) {
    // Bytes of 0x80 and above compare as negative, so below 0x21.
    __m128i outside = _mm_or_si128(_mm_cmplt_epi8(bytes, lowest), _mm_cmpeq_epi8(bytes, del));
    odd |= static_cast<uint32_t>(_mm_movemask_epi8(outside)) & inChunk;
    uint32_t found = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)));
    bits |= uint64_t((found & inChunk) >> skip) << (at % 64);
    if (at % 64 == 48 || last) {
      size_t base = at - at % 64;
      for (; bits != 0; bits &= bits - 1)
        commas[count++] = static_cast<uint16_t>(base + static_cast<size_t>(__builtin_ctzll(bits)));
    }
  };
  size_t at = 0;
  for (; at + 16 <= length; at += 16)
    take(at, _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)), 0xFFFFu, 0,
         at + 16 == length);
  if (at < length) {
    // The last bytes: the line's last 16 when it has that many (those
    // already taken left out), else a copy padded with zeros.
    int rest = static_cast<int>(length - at);
    if (length >= 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + length - 16));
      take(at, bytes, 0xFFFFu & ~((1u << (16 - rest)) - 1), 16 - rest, true);
    } else {
      char padded[16] = {};
      std::memcpy(padded, text, length);
      take(at, _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded)), (1u << rest) - 1, 0,
           true);
    }
  }
  *unusual = odd != 0;
  return count;
}

}  // namespace nw
