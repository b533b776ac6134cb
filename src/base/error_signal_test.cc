/*
 * Checks the exact steps that errorBeep() sends to a recording device put in place of the real
 * one, and that a mute device receives none.
 */
#include "base/error_signal.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/tone_testing.h"

namespace nw {
namespace {

TEST(ErrorBeepTest, ThreeShortThreeLongThreeShortAt900Hertz) {
  RecordingTone tones;
  setToneDeviceForTesting(&tones);
  errorBeep();
  // tones lives on this stack frame, so it must not stay installed once the test returns.
  setToneDeviceForTesting(nullptr);
  std::vector<ToneStep> expected;
  for (int tone : {60, 150, 60}) {
    if (!expected.empty()) expected.push_back({0, 40});
    for (int i = 0; i < 3; ++i) {
      expected.push_back({900, tone});
      expected.push_back({0, 60});
    }
  }
  EXPECT_EQ(tones.steps, expected);
  // Three groups and two pauses: 3 * (60 + 60) + 40 + 3 * (150 + 60) + 40 + 3 * (60 + 60) = 1430.
  int total = 0;
  for (const ToneStep& s : tones.steps)
    total += s.milliseconds;
  EXPECT_EQ(total, 1430);
}

// A device that nothing can be heard on: the signal takes no time at all.
TEST(ErrorBeepTest, NothingPlayedWhereNoToneCanSound) {
  struct MuteTone : RecordingTone {
    bool canSound() override { return false; }
  } tones;
  setToneDeviceForTesting(&tones);
  errorBeep();
  setToneDeviceForTesting(nullptr);
  EXPECT_TRUE(tones.steps.empty());
}

}  // namespace
}  // namespace nw
