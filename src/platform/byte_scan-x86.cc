// x86-64: SSE2, which every such processor has, compares 16 bytes at a time.
#include <emmintrin.h>

#include <cstring>

#include "platform/byte_scan.h"

namespace nw {

namespace {

// The line-feed bits of 64 bytes, and into special the bytes that were a NUL
// or a tab.
inline uint64_t markChunk(const char* chunk, __m128i& special) {
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  const __m128i tab = _mm_set1_epi8('\t');
  uint64_t mask = 0;
  for (int part = 0; part < 4; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * part));
    mask |= uint64_t(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeed))))
            << (16 * part);
    special =
        _mm_or_si128(special, _mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, tab)));
  }
  return mask;
}

}  // namespace

bool markLineFeeds(const char* data, size_t size, uint64_t* masks) {
  __m128i special = _mm_setzero_si128();
  size_t whole = size / 64;
  for (size_t word = 0; word < whole; ++word)
    masks[word] = markChunk(data + 64 * word, special);
  if (size_t rest = size % 64) {
    // The last bytes, padded with a byte that is none of the three.
    char chunk[64];
    std::memset(chunk, 'x', sizeof chunk);
    std::memcpy(chunk, data + 64 * whole, rest);
    masks[whole] = markChunk(chunk, special);
  }
  return _mm_movemask_epi8(special) != 0;
}

}  // namespace nw
