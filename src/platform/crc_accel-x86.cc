// Folding with the carry-less multiply on x86-64: PCLMULQDQ on 16-byte
// lanes, VPCLMULQDQ on the 32-byte lanes of AVX2 and the 64-byte lanes of
// AVX-512, chosen once by what the processor and the operating system offer.
//
// A 16-byte block loaded little-endian holds message bit k (in the order the
// register takes them in: byte k/8, bit k%8 from its lowest) in bit k, which
// stands for the coefficient of x^(127-k) of the block's polynomial. Its low
// half H and high half L give A = H*x^64 + L. Moving A forward by D bits is
// A*x^D = H*x^(D+64) + L*x^D, and modulo P each product fits in 96 bits once
// x^n is replaced by x^n mod P. The carry-less product of two 64-bit halves
// whose bit i stands for x^(63-i) has bit k standing for x^(126-k), one place
// short of the block's own order; the constant for x^n is therefore
// x^(n-1) mod P, whose 32 coefficients go into bits 32 to 63 (bit 32+i for
// x^(31-i), the register's own order moved up by 32). The product then lands
// in the block's order, and is added (XOR) to the block that lies D bits on.
//
// A wide register holds 2 or 4 such blocks side by side, and the instruction
// multiplies each by the same constants. Four registers move forward by four
// registers' width at a time; at the end they are folded into one, then that
// one's blocks into one block, and the blocks left over in 16 bytes at a time.
// What remains is congruent to the message modulo P, so its own CRC from
// register 0 is the register after the message.
#include <immintrin.h>

#include "platform/cpu_support.h"
#include "platform/crc_accel.h"

namespace nw {

namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320u;

// The constant that moves a half by x^n: x^(n-1) mod P in the register's
// order (bit i for x^(31-i)), moved up by 32.
constexpr uint64_t foldConstant(int n) {
  uint32_t r = 0x80000000u;  // x^0
  for (int i = 0; i < n - 1; ++i)
    r = (r >> 1) ^ ((r & 1u) ? kReflectedPolynomial : 0u);
  return uint64_t(r) << 32;
}

// The pair of constants that moves a block forward by bits: the one for the
// low half (x^(bits+64)) in the low 64 bits.
struct FoldBy {
  long long high;
  long long low;
};

constexpr FoldBy foldBy(int bits) {
  return {static_cast<long long>(foldConstant(bits + 64)),
          static_cast<long long>(foldConstant(bits))};
}

constexpr FoldBy kBy128 = foldBy(128);
constexpr FoldBy kBy256 = foldBy(256);
constexpr FoldBy kBy512 = foldBy(512);
constexpr FoldBy kBy1024 = foldBy(1024);
constexpr FoldBy kBy2048 = foldBy(2048);

// Below these many bytes a way gains nothing over the next narrower one (or,
// for 16-byte lanes, over the table): four registers' width.
constexpr size_t kLeast128 = 128;
constexpr size_t kLeast256 = 128;
constexpr size_t kLeast512 = 256;

#define NW_TARGET_128 __attribute__((target("sse2,pclmul")))
#define NW_TARGET_256 __attribute__((target("avx2,pclmul,vpclmulqdq")))
#define NW_TARGET_512 __attribute__((target("avx512f,avx2,pclmul,vpclmulqdq")))

NW_TARGET_128 inline __m128i load128(const unsigned char* data, size_t at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
}

NW_TARGET_256 inline __m256i load256(const unsigned char* data, size_t at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
}

NW_TARGET_512 inline __m512i load512(const unsigned char* data, size_t at) {
  return _mm512_loadu_si512(data + at);
}

NW_TARGET_128 inline __m128i constants128(FoldBy by) {
  return _mm_set_epi64x(by.low, by.high);
}

NW_TARGET_128 inline __m128i fold(__m128i a, __m128i constants, __m128i next) {
  __m128i high = _mm_clmulepi64_si128(a, constants, 0x00);  // H times the x^(D+64) constant
  __m128i low = _mm_clmulepi64_si128(a, constants, 0x11);   // L times the x^D constant
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// Folds the 16-byte blocks from data + at up to data + length into a.
NW_TARGET_128 inline size_t foldTail(__m128i a, const unsigned char* data, size_t at, size_t length,
                                     unsigned char* folded) {
  const __m128i by128 = constants128(kBy128);
  for (; at + 16 <= length; at += 16)
    a = fold(a, by128, load128(data, at));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), a);
  return at;
}

NW_TARGET_128 size_t fold128(uint32_t running, const unsigned char* data, size_t length,
                             unsigned char* folded) {
  __m128i x0 = _mm_xor_si128(load128(data, 0), _mm_cvtsi32_si128(static_cast<int>(running)));
  __m128i x1 = load128(data, 16);
  __m128i x2 = load128(data, 32);
  __m128i x3 = load128(data, 48);
  size_t at = 64;
  const __m128i by512 = constants128(kBy512);
  for (; at + 64 <= length; at += 64) {
    x0 = fold(x0, by512, load128(data, at));
    x1 = fold(x1, by512, load128(data, at + 16));
    x2 = fold(x2, by512, load128(data, at + 32));
    x3 = fold(x3, by512, load128(data, at + 48));
  }
  const __m128i by128 = constants128(kBy128);
  __m128i a = fold(x0, by128, x1);
  a = fold(a, by128, x2);
  a = fold(a, by128, x3);
  return foldTail(a, data, at, length, folded);
}

NW_TARGET_256 inline __m256i fold(__m256i a, __m256i constants, __m256i next) {
  __m256i high = _mm256_clmulepi64_epi128(a, constants, 0x00);
  __m256i low = _mm256_clmulepi64_epi128(a, constants, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(high, low), next);
}

NW_TARGET_256 size_t fold256(uint32_t running, const unsigned char* data, size_t length,
                             unsigned char* folded) {
  __m256i x0 = _mm256_xor_si256(
      load256(data, 0), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(running))));
  __m256i x1 = load256(data, 32);
  __m256i x2 = load256(data, 64);
  __m256i x3 = load256(data, 96);
  size_t at = 128;
  const __m256i by1024 = _mm256_broadcastsi128_si256(constants128(kBy1024));
  for (; at + 128 <= length; at += 128) {
    x0 = fold(x0, by1024, load256(data, at));
    x1 = fold(x1, by1024, load256(data, at + 32));
    x2 = fold(x2, by1024, load256(data, at + 64));
    x3 = fold(x3, by1024, load256(data, at + 96));
  }
  const __m256i by256 = _mm256_broadcastsi128_si256(constants128(kBy256));
  __m256i x = fold(x0, by256, x1);
  x = fold(x, by256, x2);
  x = fold(x, by256, x3);
  for (; at + 32 <= length; at += 32)
    x = fold(x, by256, load256(data, at));
  __m128i a = fold(_mm256_castsi256_si128(x), constants128(kBy128), _mm256_extracti128_si256(x, 1));
  size_t done = foldTail(a, data, at, length, folded);
  // The upper halves are cleared, so that the SSE code after this runs
  // without the processor keeping them apart.
  _mm256_zeroupper();
  return done;
}

// GCC 12 takes the undefined source that some AVX-512 intrinsics pass on for
// an uninitialized value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"

NW_TARGET_512 inline __m512i fold(__m512i a, __m512i constants, __m512i next) {
  __m512i high = _mm512_clmulepi64_epi128(a, constants, 0x00);
  __m512i low = _mm512_clmulepi64_epi128(a, constants, 0x11);
  return _mm512_ternarylogic_epi64(high, low, next, 0x96);  // high ^ low ^ next
}

NW_TARGET_512 size_t fold512(uint32_t running, const unsigned char* data, size_t length,
                             unsigned char* folded) {
  __m512i x0 = _mm512_xor_si512(
      load512(data, 0), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(running))));
  __m512i x1 = load512(data, 64);
  __m512i x2 = load512(data, 128);
  __m512i x3 = load512(data, 192);
  size_t at = 256;
  const __m512i by2048 = _mm512_broadcast_i32x4(constants128(kBy2048));
  for (; at + 256 <= length; at += 256) {
    x0 = fold(x0, by2048, load512(data, at));
    x1 = fold(x1, by2048, load512(data, at + 64));
    x2 = fold(x2, by2048, load512(data, at + 128));
    x3 = fold(x3, by2048, load512(data, at + 192));
  }
  const __m512i by512 = _mm512_broadcast_i32x4(constants128(kBy512));
  __m512i x = fold(x0, by512, x1);
  x = fold(x, by512, x2);
  x = fold(x, by512, x3);
  for (; at + 64 <= length; at += 64)
    x = fold(x, by512, load512(data, at));
  const __m128i by128 = constants128(kBy128);
  __m128i a = fold(_mm512_extracti32x4_epi32(x, 0), by128, _mm512_extracti32x4_epi32(x, 1));
  a = fold(a, by128, _mm512_extracti32x4_epi32(x, 2));
  a = fold(a, by128, _mm512_extracti32x4_epi32(x, 3));
  size_t done = foldTail(a, data, at, length, folded);
  _mm256_zeroupper();
  return done;
}

#pragma GCC diagnostic pop

}  // namespace

CrcFold bestCrcFold() {
  static const CrcFold best = cpuSupport().clmul512   ? CrcFold::kLanes512
                              : cpuSupport().clmul256 ? CrcFold::kLanes256
                              : cpuSupport().clmul128 ? CrcFold::kLanes128
                                                      : CrcFold::kNone;
  return best;
}

bool isCrcFoldSupported(CrcFold way) {
  switch (way) {
    case CrcFold::kNone:
      return true;
    case CrcFold::kLanes128:
      return cpuSupport().clmul128;
    case CrcFold::kLanes256:
      return cpuSupport().clmul256;
    case CrcFold::kLanes512:
      return cpuSupport().clmul512;
  }
  return false;
}

size_t foldCrcWith(CrcFold way, uint32_t running, const unsigned char* data, size_t length,
                   unsigned char folded[kCrcFoldBlock]) {
  // A run too short for a way goes to the next narrower one, which every
  // processor with the wider one has.
  if (way == CrcFold::kLanes512) {
    if (length >= kLeast512) return fold512(running, data, length, folded);
    way = CrcFold::kLanes256;
  }
  if (way == CrcFold::kLanes256) {
    if (length >= kLeast256) return fold256(running, data, length, folded);
    way = CrcFold::kLanes128;
  }
  if (way == CrcFold::kLanes128 && length >= kLeast128)
    return fold128(running, data, length, folded);
  return 0;
}

size_t foldCrc(uint32_t running, const unsigned char* data, size_t length,
               unsigned char folded[kCrcFoldBlock]) {
  return foldCrcWith(bestCrcFold(), running, data, length, folded);
}

}  // namespace nw
