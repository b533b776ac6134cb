// File-name conventions of the build: extensions, the directory rule, and
// absolute paths.
#pragma once

#include <string>

namespace nw {

// The extensions of the configuration and data files beside the program,
// of the file that carries the last message serial of a run to the next, and
// of the lock file of the register (platform/lock.h).
extern const char* const kCfgExt;
extern const char* const kDatExt;
extern const char* const kSerialExt;
extern const char* const kLockExt;
extern const char* const kMemoryExt;  // what send remembers of the points

// The name of the file in the netmail directory that keeps the notices to
// the SysOp that check gave (register/notice_memory.h).
extern const char* const kNoticeFileName;

// Whether a changed file name writes every separator ('\\' or '/') of its
// directory as the first one the directory holds: true on Windows, where both
// separate directories; false on POSIX, where a backslash is an ordinary
// character of a name and the directory must stay exactly as given.
extern const bool kUnifyDirSeparators;

// dir followed by the separator, unless dir already ends where a file name
// may follow directly.
std::string withDirSeparator(const char* dir);

// path made absolute against the working directory; unchanged when it is
// absolute already or the working directory cannot be read.
std::string absolutePath(const char* path);

}  // namespace nw
