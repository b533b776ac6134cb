/*
 * Hands out the installed tone device, or the system's while none is installed.
 */
#include "platform/tone.h"

namespace nw {

namespace {
ToneDevice* installed = nullptr;
}

ToneDevice& toneDevice() {
  return installed ? *installed : systemToneDevice();
}
void setToneDeviceForTesting(ToneDevice* device) {
  installed = device;
}

}  // namespace nw
