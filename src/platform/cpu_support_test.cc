#include "platform/cpu_support.h"

#include <gtest/gtest.h>

namespace nw {

namespace {

// Every wider way stands on AVX2, so a processor that offers one of them
// offers the 32-byte compares too, whichever way the features were found.
TEST(CpuSupportTest, WiderWaysComeWithTheirBase) {
  const CpuSupport& support = cpuSupport();
  if (support.clmul256 || support.clmul512 || support.compare512 || support.integers512) {
    EXPECT_TRUE(support.compare256);
  }
  if (support.clmul512) {
    EXPECT_TRUE(support.clmul256);
  }
  if (support.clmul256) {
    EXPECT_TRUE(support.clmul128);
  }
}

}  // namespace

}  // namespace nw
