// The running process as the system knows it.
#pragma once

namespace nw {

// The system's number for this process.
unsigned long processId();

// True unless no live process has the number pid. A process that has ended
// but whose parent has not yet collected it (a zombie) writes nothing any
// more and counts as ended; one that this run may not look at is alive.
bool processAlive(unsigned long pid);

}  // namespace nw
