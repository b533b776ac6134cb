#include <windows.h>

#include <chrono>

#include "platform/clock.h"
#include "platform/tone.h"

namespace nw {

namespace {

// Whether a person can be at the run's console: the process has one (a
// program started detached, or under Wine with no terminal, has none) and
// runs outside session 0, where services and the scheduler's unattended
// tasks run with nobody to hear.
bool hasAttendedConsole() {
  DWORD session = 0;
  if (ProcessIdToSessionId(GetCurrentProcessId(), &session) && session == 0) return false;
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  bool usable = GetConsoleMode(console, &mode) != 0;
  CloseHandle(console);
  return usable;
}

// One Beep per tone and one Sleep per silence. Beep returns at once where no
// speaker answers (a remote session, Wine), so what is left of the tone's
// time is waited out: the signal keeps its length wherever it sounds.
class Win32ToneDevice : public ToneDevice {
 public:
  bool canSound() override {
    if (!probed_) {
      probed_ = true;
      attended_ = hasAttendedConsole();
    }
    return attended_;
  }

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

  bool probed_ = false;
  bool attended_ = false;
};

}  // namespace

ToneDevice& systemToneDevice() {
  static Win32ToneDevice device;
  return device;
}

}  // namespace nw
