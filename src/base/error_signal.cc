#include "base/error_signal.h"

#include <cstdio>

#include "platform/tone.h"

namespace nw {

namespace {

constexpr int kHertz = 900;
constexpr int kShortTone = 60;
constexpr int kLongTone = 150;
constexpr int kGap = 60;         // after every tone
constexpr int kGroupPause = 40;  // between the three groups

void group(ToneDevice& device, int milliseconds) {
  for (int i = 0; i < 3; ++i) {
    device.tone(kHertz, milliseconds);
    device.silence(kGap);
  }
}

}  // namespace

void errorBeep() {
  std::fflush(stdout);
  ToneDevice& device = toneDevice();
  // Silence alone would only hold up the tosser or script that started us.
  if (!device.canSound()) return;
  group(device, kShortTone);
  device.silence(kGroupPause);
  group(device, kLongTone);
  device.silence(kGroupPause);
  group(device, kShortTone);
}

}  // namespace nw
