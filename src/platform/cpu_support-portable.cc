// Processors without a known vector unit.
#include "platform/cpu_support.h"

namespace nw {

const CpuSupport& cpuSupport() {
  static const CpuSupport none;
  return none;
}

}  // namespace nw
