// x86-64: eight lines at once in the 64-bit lanes of AVX-512 registers (with
// the leading-zero count of AVX512CD and the 64-bit products of AVX512DQ),
// each lane doing what the narrow way does for one line; one line at a time
// elsewhere.
#include <immintrin.h>

#include "driver/point_numbers.h"
#include "platform/cpu_support.h"

namespace nw {

namespace {

// GCC 12 takes the undefined source that some AVX-512 intrinsics pass on for
// an uninitialized value (a warning clang does not have).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wunknown-warning-option"
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

__attribute__((target("avx512f,avx512cd,avx512dq,avx512vl"))) void readWide(
    const char* data, uint32_t first, const uint32_t* ends, size_t count, size_t longest,
    uint32_t* numbers) {
  const __m512i pointSmall = _mm512_set1_epi64(static_cast<long long>(kPointPrefix.small));
  const __m512i pointLetters = _mm512_set1_epi64(static_cast<long long>(kPointPrefix.letters));
  const __m512i pointBytes = _mm512_set1_epi64(static_cast<long long>(kPointPrefix.covered));
  const __m512i zeros = _mm512_set1_epi64(0x3030303030303030);
  const __m512i carry = _mm512_set1_epi64(0x7676767676767676);
  const __m512i tops = _mm512_set1_epi64(static_cast<long long>(0x8080808080808080u));
  const __m512i pairs = _mm512_set1_epi64(0x000000FF000000FF);
  const __m512i byHundreds = _mm512_set1_epi64(100 + (int64_t(1000000) << 32));
  const __m512i byOnes = _mm512_set1_epi64(1 + (int64_t(10000) << 32));
  const __m512i shortest = _mm512_set1_epi64(static_cast<long long>(kShortestNumberedLine));
  const __m512i longestLine = _mm512_set1_epi64(static_cast<long long>(longest));
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i four = _mm512_set1_epi64(4);
  const __m512i sixtyThree = _mm512_set1_epi64(63);
  const __m512i eight = _mm512_set1_epi64(8);
  const __m512i prefixLength = _mm512_set1_epi64(static_cast<long long>(kPointPrefix.length));
  __m512i previous = _mm512_set1_epi64(first);
  for (size_t i = 0; i < count; i += 8) {
    size_t lanes = count - i < 8 ? count - i : 8;
    __mmask8 present = static_cast<__mmask8>((1u << lanes) - 1);
    __m512i lineEnds = _mm512_cvtepu32_epi64(_mm256_maskz_loadu_epi32(present, ends + i));
    // Each line starts where the one before ends: the ends moved up one
    // lane, the last end of the lanes before in the lowest.
    __m512i starts = _mm512_alignr_epi64(lineEnds, previous, 7);
    previous =
        _mm512_permutexvar_epi64(_mm512_set1_epi64(static_cast<long long>(lanes - 1)), lineEnds);
    __m512i lengths = _mm512_sub_epi64(lineEnds, starts);
    __mmask8 ok = present & _mm512_cmpge_epu64_mask(lengths, shortest) &
                  _mm512_cmple_epu64_mask(lengths, longestLine);
    __m512i head = _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), ok, starts, data, 1);
    __m512i digitsAt = _mm512_add_epi64(starts, prefixLength);
    __m512i text = _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), ok, digitsAt, data, 1);
    ok &= _mm512_cmpeq_epi64_mask(_mm512_and_si512(_mm512_or_si512(head, pointLetters), pointBytes),
                                  pointSmall);
    __m512i values = _mm512_sub_epi64(text, zeros);
    __m512i nonDigits =
        _mm512_and_si512(_mm512_or_si512(values, _mm512_add_epi64(values, carry)), tops);
    // The lowest byte that is no digit: 63 less the leading zeros of its
    // lowest bit; none gives 64 leading zeros, so no digit count in range.
    __m512i lowest =
        _mm512_and_si512(nonDigits, _mm512_sub_epi64(_mm512_setzero_si512(), nonDigits));
    __m512i digits = _mm512_srli_epi64(_mm512_sub_epi64(sixtyThree, _mm512_lzcnt_epi64(lowest)), 3);
    ok &= _mm512_cmple_epu64_mask(_mm512_sub_epi64(digits, one), four);
    __m512i v = _mm512_sllv_epi64(values, _mm512_slli_epi64(_mm512_sub_epi64(eight, digits), 3));
    v = _mm512_add_epi64(_mm512_add_epi64(_mm512_slli_epi64(v, 3), _mm512_slli_epi64(v, 1)),
                         _mm512_srli_epi64(v, 8));
    v = _mm512_srli_epi64(
        _mm512_add_epi64(
            _mm512_mullo_epi64(_mm512_and_si512(v, pairs), byHundreds),
            _mm512_mullo_epi64(_mm512_and_si512(_mm512_srli_epi64(v, 16), pairs), byOnes)),
        32);
    _mm512_mask_cvtepi64_storeu_epi32(numbers + i, present, _mm512_maskz_mov_epi64(ok, v));
  }
  _mm256_zeroupper();
}

#pragma GCC diagnostic pop

}  // namespace

NumberScan bestNumberScan() {
  static const NumberScan best = cpuSupport().integers512 ? NumberScan::kWide : NumberScan::kNarrow;
  return best;
}

bool isNumberScanSupported(NumberScan way) {
  return way == NumberScan::kNarrow || cpuSupport().integers512;
}

void readPointNumbersWith(NumberScan way, const char* data, uint32_t first, const uint32_t* ends,
                          size_t count, size_t longest, uint32_t* numbers) {
  if (way == NumberScan::kWide) {
    readWide(data, first, ends, count, longest, numbers);
  } else {
    readPointNumbersNarrow(data, first, ends, count, longest, numbers);
  }
}

void readPointNumbers(const char* data, uint32_t first, const uint32_t* ends, size_t count,
                      size_t longest, uint32_t* numbers) {
  readPointNumbersWith(bestNumberScan(), data, first, ends, count, longest, numbers);
}

}  // namespace nw
