// What the processor offers for the vector services, and the operating
// system saves on a task switch (a wide register the system does not save
// cannot be used).
#pragma once

namespace nw {

struct CpuSupport {
  bool clmul128 = false;    // carry-less multiply of 16-byte registers
  bool clmul256 = false;    // the same on 32-byte registers, with AVX2
  bool clmul512 = false;    // the same on 64-byte registers, with AVX-512
  bool compare256 = false;  // byte compares of 32-byte registers (AVX2)
  bool compare512 = false;  // byte compares of 64-byte registers into masks
  // 64-bit lanes of 64-byte registers: leading zeros, products, and the
  // 32-byte forms of the same instructions.
  bool integers512 = false;
};

// Found on the first call, the same on every later one.
const CpuSupport& cpuSupport();

}  // namespace nw
