// Whether a file could be deleted by this run, asked before any work is done
// on it, so that a file that would have to go at the end is refused while
// nothing has been written yet.
#pragma once

namespace nw {

// True when this run may delete the existing file at path, as the system
// judges it for this run's identity, with nothing changed; false with the
// reason in errno otherwise (ENOENT for no such file, EACCES or EPERM for no
// right to, EROFS for a file system mounted read-only).
//
// POSIX: write and search access to the file's directory for the run's
// effective ids; in a sticky directory, the run owns the file or the
// directory (or acts as root); no immutable or append-only attribute on the
// file nor append-only on its directory, where the system keeps them.
// Windows: no read-only attribute on the file, and the file opens for
// deletion (which asks the file's and its directory's access rules).
//
// Judged at one moment: the deletion itself may still fail when something
// changes meanwhile.
bool canDeleteFile(const char* path);

}  // namespace nw
