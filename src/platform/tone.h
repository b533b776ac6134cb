// The tone output behind the error signal: a tone of a frequency for a
// duration, and a silence for a duration. Both return when the time is over.
#pragma once

namespace nw {

class ToneDevice {
 public:
  virtual ~ToneDevice() = default;
  virtual void tone(int hertz, int milliseconds) = 0;
  virtual void silence(int milliseconds) = 0;
  // False when no tone can be heard at all, so that a signal need not wait
  // out its time in silence. A device that cannot tell says true.
  virtual bool canSound() { return true; }
};

// The system's device. It sounds only where a person can hear it: when the
// run has a terminal (on Windows a console outside the services' session).
// There it plays on the PC speaker where the program may drive it, else the
// console's sound, else the terminal's bell at the start of each tone (on
// Windows: Beep). Without a terminal (cron, a hook that a daemon started,
// as root too) canSound() is false and a signal returns at once.
ToneDevice& systemToneDevice();

// The device that the error signal (base/error_signal.h) plays on; tests install a recording one.
ToneDevice& toneDevice();
void setToneDeviceForTesting(ToneDevice* device);  // null: the system's

}  // namespace nw
