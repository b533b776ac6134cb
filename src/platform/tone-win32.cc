#include <windows.h>

#include <chrono>

#include "platform/clock.h"
#include "platform/tone.h"

namespace nw {

namespace {

// One Beep per tone and one Sleep per silence. Beep returns at once where no
// speaker answers (a remote session, Wine), so what is left of the tone's
// time is waited out: the signal keeps its length everywhere.
class Win32ToneDevice : public ToneDevice {
 public:
  void tone(int hertz, int milliseconds) override {
    if (milliseconds <= 0) return;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    Beep(static_cast<DWORD>(hertz), static_cast<DWORD>(milliseconds));
    waitUntil(end);
  }

  void silence(int milliseconds) override {
    if (milliseconds <= 0) return;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    sleepMilliseconds(milliseconds);
    waitUntil(end);
  }

 private:
  // Sleep may wake up to a timer tick early; sleep again for the rest.
  static void waitUntil(std::chrono::steady_clock::time_point end) {
    for (;;) {
      auto left =
          std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      sleepMilliseconds(static_cast<int>(left.count()));
    }
  }
};

}  // namespace

ToneDevice& systemToneDevice() {
  static Win32ToneDevice device;
  return device;
}

}  // namespace nw
