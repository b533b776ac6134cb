// The audible error signal that follows every failure message.
#pragma once

namespace nw {

// Plays three short, three long and three short tones at 900 Hz on
// toneDevice(), 1430 ms in all, and returns when the signal has finished.
// Where the device cannot sound, or nobody can hear it (a run without a
// terminal), it returns at once.
// Standard output is flushed first, so the message is seen as the signal
// starts.
void errorBeep();

}  // namespace nw
