#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/tone.h"

namespace nw {

namespace {

// The kernel's PC-speaker input device, found by its stable name.
int openSpeakerEvents() {
  const char* dir = "/dev/input/by-path";
  DIR* listing = opendir(dir);
  if (!listing) return -1;
  int fd = -1;
  while (struct dirent* entry = readdir(listing)) {
    if (!std::strstr(entry->d_name, "pcspkr") || !std::strstr(entry->d_name, "event-spkr"))
      continue;
    fd = open((std::string(dir) + "/" + entry->d_name).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) break;
  }
  closedir(listing);
  return fd;
}

// A Linux console that accepts the sound ioctl.
int openConsoleSound() {
  for (const char* name : {"/dev/tty0", "/dev/console"}) {
    int fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    if (ioctl(fd, KIOCSOUND, 0) == 0) return fd;
    close(fd);
  }
  return -1;
}

class PosixToneDevice : public ToneDevice {
 public:
  void tone(int hertz, int milliseconds) override {
    probe();
    if (speaker_ >= 0) {
      speakerTone(hertz);
      sleepMilliseconds(milliseconds);
      speakerTone(0);
    } else if (console_ >= 0) {
      ioctl(console_, KIOCSOUND, hertz > 0 ? 1193180 / hertz : 0);
      sleepMilliseconds(milliseconds);
      ioctl(console_, KIOCSOUND, 0);
    } else {
      // The bell goes to the controlling terminal, never to standard output.
      if (terminal_ >= 0 && write(terminal_, "\a", 1) < 0) {
        // A terminal that takes no bell now: the signal keeps its time.
      }
      sleepMilliseconds(milliseconds);
    }
  }

  void silence(int milliseconds) override { sleepMilliseconds(milliseconds); }

  // The signal is for a person at the run's terminal: without a controlling
  // terminal (under cron, in a hook that a daemon started) nobody hears it,
  // even where root could still sound the console or the speaker.
  bool canSound() override {
    probe();
    return terminal_ >= 0;
  }

 private:
  void probe() {
    if (probed_) return;
    probed_ = true;
    terminal_ = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal_ < 0) return;
    speaker_ = openSpeakerEvents();
    if (speaker_ < 0) console_ = openConsoleSound();
  }

  void speakerTone(int hertz) {
    struct input_event event;
    std::memset(&event, 0, sizeof event);
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = hertz;
    if (write(speaker_, &event, sizeof event) < 0) {
      // Keep the timing; the tone is lost.
    }
  }

  bool probed_ = false;
  int speaker_ = -1;
  int console_ = -1;
  int terminal_ = -1;
};

}  // namespace

ToneDevice& systemToneDevice() {
  static PosixToneDevice device;
  return device;
}

}  // namespace nw
