// Starting the disk's write-back of a file's bytes while the run still
// works, so that the file's flush at the end finds little left to write.
#pragma once

#include <cstdint>
#include <cstdio>

namespace nw {

// Asks the system to start writing the bytes of stream's file from offset
// for length bytes to the disk, without waiting for them; when wait is true,
// first waits for the write-back that an earlier call started on those
// bytes or before them (so that no more than one range is under way at a
// time). Only a hint: nothing is promised durable by it, the file's flush
// still is, and a system that cannot do it does nothing. The stream's own
// buffer is not flushed: call it on bytes that were handed to the system.
//
// POSIX: sync_file_range where the system has it (Linux), nothing
// elsewhere. Windows: nothing (its flushes stay as they are).
void startWriteBack(FILE* stream, int64_t offset, int64_t length, bool wait);

}  // namespace nw
