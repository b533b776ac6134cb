// x86-64: the CPUID feature bits, and XCR0 for the register state that the
// system saves (SSE and AVX state for 32-byte registers; the opmask and
// upper register state as well for 64-byte ones).
#include <cpuid.h>

#include <cstdint>

#include "platform/cpu_support.h"

namespace nw {

namespace {

uint64_t savedState() {
  uint32_t low;
  uint32_t high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t(high) << 32) | low;
}

CpuSupport findSupport() {
  CpuSupport support;
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return support;
  support.clmul128 = (d & bit_SSE2) != 0 && (c & bit_PCLMUL) != 0;
  bool avx = (c & bit_AVX) != 0 && (c & bit_OSXSAVE) != 0;
  if (!avx || __get_cpuid_max(0, nullptr) < 7) return support;
  uint64_t state = savedState();
  bool ymmSaved = (state & 0x6) == 0x6;
  bool zmmSaved = (state & 0xE6) == 0xE6;
  unsigned b7, c7;
  __cpuid_count(7, 0, a, b7, c7, d);
  bool avx2 = ymmSaved && (b7 & bit_AVX2) != 0;
  bool avx512 = avx2 && zmmSaved && (b7 & bit_AVX512F) != 0;
  support.compare256 = avx2;
  support.clmul256 = support.clmul128 && avx2 && (c7 & bit_VPCLMULQDQ) != 0;
  support.clmul512 = support.clmul256 && avx512;
  support.compare512 = avx512 && (b7 & bit_AVX512BW) != 0;
  support.integers512 =
      avx512 && (b7 & bit_AVX512CD) != 0 && (b7 & bit_AVX512DQ) != 0 && (b7 & bit_AVX512VL) != 0;
  return support;
}

}  // namespace

const CpuSupport& cpuSupport() {
  static const CpuSupport found = findSupport();
  return found;
}

}  // namespace nw
