// For the POSIX files of this directory only: the one way they open a file
// of the node.
#pragma once

namespace nw {

// Opens path with the open(2) flags given (O_NOCTTY and O_CLOEXEC added) as
// a regular file only, and so that opening never waits: the descriptor is
// opened non-blocking (a FIFO without a reader or writer, a device), its
// type checked on it, and only then made blocking. The descriptor, or -1
// with errno holding the reason: EISDIR for a directory, kNotRegularFile
// (platform/files.h) for anything else that is no regular file, else the
// system's own.
int openRegularFile(const char* path, int flags);

}  // namespace nw
