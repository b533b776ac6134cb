// Folding with PCLMULQDQ on x86-64.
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
// Four lanes move forward by 512 bits at a time; at the end they are folded
// into one by 128 bits at a time. What remains is congruent to the message
// modulo P, so its own CRC from register 0 is the register after the message.
#include <immintrin.h>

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

constexpr uint64_t kBy512High = foldConstant(512 + 64);
constexpr uint64_t kBy512Low = foldConstant(512);
constexpr uint64_t kBy128High = foldConstant(128 + 64);
constexpr uint64_t kBy128Low = foldConstant(128);

// Below this many bytes the table is as fast as setting up the lanes.
constexpr size_t kLeastToFold = 128;

__attribute__((target("sse2,pclmul"))) inline __m128i fold(__m128i a, __m128i constants,
                                                           __m128i next) {
  __m128i high = _mm_clmulepi64_si128(a, constants, 0x00);  // H times the x^(D+64) constant
  __m128i low = _mm_clmulepi64_si128(a, constants, 0x11);   // L times the x^D constant
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

__attribute__((target("sse2,pclmul"))) size_t foldWithClmul(uint32_t running,
                                                            const unsigned char* data,
                                                            size_t length, unsigned char* folded) {
  const __m128i* in = reinterpret_cast<const __m128i*>(data);
  size_t blocks = length / kCrcFoldBlock;
  __m128i x0 = _mm_xor_si128(_mm_loadu_si128(in), _mm_cvtsi32_si128(static_cast<int>(running)));
  __m128i x1 = _mm_loadu_si128(in + 1);
  __m128i x2 = _mm_loadu_si128(in + 2);
  __m128i x3 = _mm_loadu_si128(in + 3);
  size_t at = 4;
  const __m128i by512 =
      _mm_set_epi64x(static_cast<long long>(kBy512Low), static_cast<long long>(kBy512High));
  for (; at + 4 <= blocks; at += 4) {
    x0 = fold(x0, by512, _mm_loadu_si128(in + at));
    x1 = fold(x1, by512, _mm_loadu_si128(in + at + 1));
    x2 = fold(x2, by512, _mm_loadu_si128(in + at + 2));
    x3 = fold(x3, by512, _mm_loadu_si128(in + at + 3));
  }
  const __m128i by128 =
      _mm_set_epi64x(static_cast<long long>(kBy128Low), static_cast<long long>(kBy128High));
  __m128i a = fold(x0, by128, x1);
  a = fold(a, by128, x2);
  a = fold(a, by128, x3);
  for (; at < blocks; ++at)
    a = fold(a, by128, _mm_loadu_si128(in + at));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), a);
  return blocks * kCrcFoldBlock;
}

bool hasClmul() {
  static const bool has = __builtin_cpu_supports("sse2") && __builtin_cpu_supports("pclmul");
  return has;
}

}  // namespace

size_t foldCrc(uint32_t running, const unsigned char* data, size_t length,
               unsigned char folded[kCrcFoldBlock]) {
  if (length < kLeastToFold || !hasClmul()) return 0;
  return foldWithClmul(running, data, length, folded);
}

}  // namespace nw
