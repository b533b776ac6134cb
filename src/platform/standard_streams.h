// The standard streams as the run finds them at its start.
#pragma once

namespace nw {

// Keeps descriptors 0 to 2 taken, so that no file the run opens becomes
// standard input, output or error and receives what the run prints: each
// one that is closed at start is opened on a device. Standard output takes
// one that refuses every write where the system has it (/dev/full), so that
// what the run prints shows as output that could not be written, as it
// would on the closed descriptor; the others, and standard output where
// there is no such device, take the null device. To be called first, before
// anything is printed. True when standard output was closed at start.
bool keepStandardStreamsTaken();

}  // namespace nw
