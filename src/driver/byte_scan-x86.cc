// x86-64: SSE2, which every such processor has, compares 16 bytes at a time;
// AVX-512BW compares 64 bytes at a time straight into a mask.
#include <immintrin.h>

#include <cstring>

#include "driver/byte_scan.h"
#include "platform/cpu_support.h"

namespace nw {

namespace {

inline uint64_t bits(__m128i matches, int part) {
  return uint64_t(static_cast<uint32_t>(_mm_movemask_epi8(matches))) << (16 * part);
}

// The bits of 64 bytes.
inline void markChunk(const char* chunk, uint64_t& lineFeeds, uint64_t& nulsAndTabs) {
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  const __m128i tab = _mm_set1_epi8('\t');
  uint64_t feeds = 0;
  uint64_t nulOrTab = 0;
  for (int part = 0; part < 4; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * part));
    feeds |= bits(_mm_cmpeq_epi8(bytes, lineFeed), part);
    nulOrTab |= bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, tab)), part);
  }
  lineFeeds = feeds;
  nulsAndTabs = nulOrTab;
}

void markNarrow(const char* data, size_t size, uint64_t* lineFeeds, uint64_t* nulsAndTabs) {
  size_t whole = size / 64;
  for (size_t word = 0; word < whole; ++word)
    markChunk(data + 64 * word, lineFeeds[word], nulsAndTabs[word]);
  if (size_t rest = size % 64) {
    // The last bytes, padded with a byte that is none of the three.
    char chunk[64];
    std::memset(chunk, 'x', sizeof chunk);
    std::memcpy(chunk, data + 64 * whole, rest);
    markChunk(chunk, lineFeeds[whole], nulsAndTabs[whole]);
  }
}

__attribute__((target("avx512f,avx512bw"))) void markWide(const char* data, size_t size,
                                                          uint64_t* lineFeeds,
                                                          uint64_t* nulsAndTabs) {
  const __m512i lineFeed = _mm512_set1_epi8('\n');
  const __m512i tab = _mm512_set1_epi8('\t');
  size_t whole = size / 64;
  for (size_t word = 0; word < whole; ++word) {
    __m512i bytes = _mm512_loadu_si512(data + 64 * word);
    lineFeeds[word] = _mm512_cmpeq_epi8_mask(bytes, lineFeed);
    // A NUL is a byte whose test against itself gives no bit.
    nulsAndTabs[word] = ~_mm512_test_epi8_mask(bytes, bytes) | _mm512_cmpeq_epi8_mask(bytes, tab);
  }
  if (size_t rest = size % 64) {
    // The last bytes alone are loaded: the rest of the register stays zero
    // and its bits are cleared.
    __mmask64 valid = ~uint64_t(0) >> (64 - rest);
    __m512i bytes = _mm512_maskz_loadu_epi8(valid, data + 64 * whole);
    lineFeeds[whole] = _mm512_cmpeq_epi8_mask(bytes, lineFeed);
    nulsAndTabs[whole] =
        (~_mm512_test_epi8_mask(bytes, bytes) | _mm512_cmpeq_epi8_mask(bytes, tab)) & valid;
  }
  _mm256_zeroupper();
}

}  // namespace

ByteScan bestByteScan() {
  static const ByteScan best = cpuSupport().compare512 ? ByteScan::kWide : ByteScan::kNarrow;
  return best;
}

bool isByteScanSupported(ByteScan way) {
  return way == ByteScan::kNarrow || cpuSupport().compare512;
}

void markLineFeedsWith(ByteScan way, const char* data, size_t size, uint64_t* lineFeeds,
                       uint64_t* nulsAndTabs) {
  if (way == ByteScan::kWide) {
    markWide(data, size, lineFeeds, nulsAndTabs);
  } else {
    markNarrow(data, size, lineFeeds, nulsAndTabs);
  }
}

void markLineFeeds(const char* data, size_t size, uint64_t* lineFeeds, uint64_t* nulsAndTabs) {
  markLineFeedsWith(bestByteScan(), data, size, lineFeeds, nulsAndTabs);
}

}  // namespace nw
