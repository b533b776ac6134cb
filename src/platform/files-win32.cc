#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/system_error-win32.h"
#include "platform/temp_name.h"

namespace nw {

std::string directoryOf(const std::string& path) {
  size_t end = path.find_last_of("\\/:");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

namespace {

bool endsWithMsg(const char* name) {
  size_t len = std::strlen(name);
  if (len < 4) return false;
  const char* ext = name + len - 4;
  return ext[0] == '.' && (ext[1] == 'm' || ext[1] == 'M') && (ext[2] == 's' || ext[2] == 'S') &&
         (ext[3] == 'g' || ext[3] == 'G');
}

// Exclusive creation: the C library of this system does not know "x", so the
// file is created with O_EXCL and the stream opened on it.
FILE* openExclusive(const char* name, const char* mode) {
  char streamMode[8];
  size_t used = 0;
  bool update = false, binary = false;
  for (const char* c = mode; *c; ++c) {
    if (*c == 'x' || *c == 'u') continue;  // this system has no unnamed files
    if (*c == '+') update = true;
    if (*c == 'b') binary = true;
    if (used + 1 < sizeof streamMode) streamMode[used++] = *c;
  }
  streamMode[used] = '\0';
  if (mode[0] != 'w') {
    errno = EINVAL;
    return nullptr;
  }
  int flags = _O_CREAT | _O_EXCL | (update ? _O_RDWR : _O_WRONLY) | (binary ? _O_BINARY : _O_TEXT);
  int fd = _open(name, flags, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;  // errno is EEXIST when the name is taken
  FILE* stream = _fdopen(fd, streamMode);
  if (!stream) {
    int saved = errno;
    _close(fd);
    _unlink(name);
    errno = saved;
  }
  return stream;
}

}  // namespace

// The refusal of a stream that is no file on a disk (a console, a pipe, a
// device such as NUL): closes it, errno kNotRegularFile, null.
FILE* onlyDiskFile(FILE* stream) {
  if (!stream) return nullptr;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (GetFileType(handle) == FILE_TYPE_DISK) return stream;
  std::fclose(stream);
  errno = kNotRegularFile;
  return nullptr;
}

FILE* openStream(const char* name, const char* mode) {
  if (std::strchr(mode, 'x')) return onlyDiskFile(openExclusive(name, mode));
  FILE* stream = std::fopen(name, mode);
  if (!stream) {
    errno = openErrnoOf(name, errno);
    return nullptr;
  }
  return onlyDiskFile(stream);
}

// The search asks for ordinary files as the DOS search for archive files does:
// read-only files come along, directories, hidden and system files do not.
// The system matches "*.MSG" without regard to case, and also against the
// short 8.3 alias of a longer name, so every name is checked again.
bool listMsgFiles(const std::string& dir, void (*onName)(const char*, void*), void* context,
                  const char* staleStem) {
  // The system lists the temporary files by a pattern of their own.
  if (staleStem) removeStaleTempFiles(dir + staleStem);
  std::string pattern = dir + "*.MSG";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES;
  }
  const DWORD skipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                        FILE_ATTRIBUTE_DEVICE;
  do {
    if ((found.dwFileAttributes & skipped) == 0 && endsWithMsg(found.cFileName))
      onName(found.cFileName, context);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

bool isReadOnlyFile(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0)
    return false;
  errno = EACCES;
  return true;
}

void removeStaleTempFiles(const std::string& base) {
  std::string dir = directoryOf(base);
  std::string stem = base.substr(dir.size());
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((base + ".*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    unsigned long owner;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !isTempFileOf(found.cFileName, stem, &owner) || !isLeftoverOf(owner))
      continue;
    DeleteFileA((dir + found.cFileName).c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

// The system finds each base's temporary files by a pattern of their own.
void removeStaleTempFiles(const std::vector<std::string>& bases) {
  for (const std::string& base : bases)
    removeStaleTempFiles(base);
}

void removeTempFile(const std::string& tempPath) {
  _unlink(tempPath.c_str());
}

// Every file of this system has its name from the start, so none is left
// to name.
bool fileHasName(FILE*) {
  return true;
}

NewFile::Publication nameUnnamedFile(FILE*, const char*) {
  return NewFile::kNotPublished;
}

// Owners and permission bits are the system's own business here.
void NewFile::takeOwnerOf(const char*) {}

// This system moves a file only when nobody has it open.
const bool kCloseBeforeMove = true;

bool syncFileToDisk(FILE* stream) {
  return _commit(_fileno(stream)) == 0;
}

NewFile::Publication giveNewName(FILE*, const std::string& tempPath, const char* path) {
  // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken.
  if (!MoveFileExA(tempPath.c_str(), path, MOVEFILE_WRITE_THROUGH)) {
    errno = errnoOf(GetLastError());
    return errno == EEXIST ? NewFile::kNameTaken : NewFile::kNotPublished;
  }
  return NewFile::kPublished;
}

bool putInPlaceOf(const std::string& tempPath, const char* path, bool durable) {
  DWORD through = durable ? MOVEFILE_WRITE_THROUGH : 0;
  if (!MoveFileExA(tempPath.c_str(), path, MOVEFILE_REPLACE_EXISTING | through)) {
    errno = errnoOf(GetLastError());
    return false;
  }
  return true;
}

void withdrawName(const char* path) {
  _unlink(path);
}

// A name given by a move made with MOVEFILE_WRITE_THROUGH is on disk when the
// move returns: no directory is left to flush.
bool syncDirectory(const std::string&) {
  return true;
}

bool syncDirectoryOnce(const std::string&, std::vector<DirectoryIdentity>&) {
  return true;
}

// Links are left to the system here: the path itself is replaced.
std::string followLink(const char* path) {
  return path;
}

namespace {

// True when path names something other than an ordinary file: a directory
// or a device (which may have no attributes to show, as Wine's devices).
bool isSomethingElse(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
    return true;
  HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool other = GetFileType(file) != FILE_TYPE_DISK;
  CloseHandle(file);
  return other;
}

}  // namespace

bool isSpecialFile(const char* path) {
  if (!path || !isSomethingElse(path)) return false;
  DWORD attributes = GetFileAttributesA(path);
  bool directory =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  errno = directory ? EISDIR : kNotRegularFile;
  return true;
}

int linkFileName(const char* path, const char* newPath) {
  if (CreateHardLinkA(newPath, path, nullptr)) return 1;
  DWORD error = GetLastError();
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) return -1;
  errno = errnoOf(error);
  return 0;
}

bool removeFile(const char* path, bool* flushed) {
  // No directory can be flushed here: the file system keeps the removal as
  // it keeps every change of a directory.
  if (flushed) *flushed = true;
  // A deletion can be reported done while the name stays (Wine defers it to
  // the close, where the host may still refuse it); only a name that is gone
  // counts as deleted.
  if (std::remove(path) != 0) return false;
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return true;
  errno = EACCES;  // the system kept the name
  return false;
}

}  // namespace nw
