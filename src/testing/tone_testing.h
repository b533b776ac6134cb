// Test support: a tone device that records the steps it is given instead of
// sounding them.
#pragma once

#include <vector>

#include "platform/tone.h"

namespace nw {

// One step of a played signal: a tone (hertz > 0) or a silence (hertz 0).
struct ToneStep {
  int hertz;
  int milliseconds;
  bool operator==(const ToneStep& o) const {
    return hertz == o.hertz && milliseconds == o.milliseconds;
  }
};

class RecordingTone : public ToneDevice {
 public:
  void tone(int hertz, int milliseconds) override { steps.push_back({hertz, milliseconds}); }
  void silence(int milliseconds) override { steps.push_back({0, milliseconds}); }
  // How many error signals were played: each has nine tones.
  int signals() const {
    int tones = 0;
    for (const ToneStep& s : steps)
      tones += s.hertz > 0;
    return tones / 9;
  }
  std::vector<ToneStep> steps;
};

}  // namespace nw
