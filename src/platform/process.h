// The running process as the system knows it.
#pragma once

namespace nw {

// The system's number for this process.
unsigned long processId();

// True unless no live process has the number pid. A process that has ended
// but whose parent has not yet collected it (a zombie) writes nothing any
// more and counts as ended; one that this run may not look at is alive.
bool processAlive(unsigned long pid);

// Has the memory allocator serve the blocks of a run, large ones too, from
// the process's heap and keep what is freed there: a run is short, and its
// few large blocks (the point list's buffers, the register's room) are then
// neither mapped nor unmapped one by one, and the pages that a freed block
// had touched serve the blocks after it. Called at the program's start.
void keepFreedMemory();

}  // namespace nw
