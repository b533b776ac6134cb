// x86-64: the CPUID feature bits, and XCR0 for the register state that the
// system saves (SSE and AVX state for 32-byte registers; the opmask and
// upper register state as well for 64-byte ones).
#include <cpuid.h>

#include <cstdint>

// The C library names itself in the headers above. Where it has asked the
// processor already, at the program's start, its answer is taken: a CPUID
// instruction traps to the hypervisor on a virtual machine and costs
// microseconds each, several of them in every run. (Its header spells its
// answers in C's _Bool, which clang takes in C only: a clang build, such as
// the fuzzers', asks the processor itself.)
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33)) && \
    !defined(__clang__)
#include <sys/platform/x86.h>
#define NW_LIBC_CPU_FEATURES 1
#endif

#include "platform/cpu_support.h"

namespace nw {

namespace {

#if defined(NW_LIBC_CPU_FEATURES)

// The features the C library found usable: present on the processor, and
// their register state saved by the system.
CpuSupport findSupport() {
  CpuSupport support;
  support.clmul128 = CPU_FEATURE_ACTIVE(SSE2) && CPU_FEATURE_ACTIVE(PCLMULQDQ);
  bool avx2 = CPU_FEATURE_ACTIVE(AVX) && CPU_FEATURE_ACTIVE(AVX2);
  bool avx512 = avx2 && CPU_FEATURE_ACTIVE(AVX512F);
  support.compare256 = avx2;
  support.clmul256 = support.clmul128 && avx2 && CPU_FEATURE_ACTIVE(VPCLMULQDQ);
  support.clmul512 = support.clmul256 && avx512;
  support.compare512 = avx512 && CPU_FEATURE_ACTIVE(AVX512BW);
  support.integers512 = avx512 && CPU_FEATURE_ACTIVE(AVX512CD) && CPU_FEATURE_ACTIVE(AVX512DQ) &&
                        CPU_FEATURE_ACTIVE(AVX512VL);
  return support;
}

#else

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

#endif

}  // namespace

const CpuSupport& cpuSupport() {
  static const CpuSupport found = findSupport();
  return found;
}

}  // namespace nw
