#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace nw {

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
    if (*c == 'x') continue;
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

FILE* openStream(const char* name, const char* mode) {
  if (std::strchr(mode, 'x')) return openExclusive(name, mode);
  return std::fopen(name, mode);
}

// The search asks for ordinary files as the DOS search for archive files does:
// read-only files come along, directories, hidden and system files do not.
// The system matches "*.MSG" without regard to case, and also against the
// short 8.3 alias of a longer name, so every name is checked again.
bool listMsgFiles(const std::string& dir, void (*onName)(const char*, void*), void* context) {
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
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

FileReplacement::FileReplacement(const char* path) : path_(path) {
  // A fresh name beside the file, so that the final move stays on one volume.
  DWORD process = GetCurrentProcessId();
  for (unsigned attempt = 0; attempt < 100 && !stream_; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%lx-%u", static_cast<unsigned long>(process), attempt);
    std::string candidate = path_ + suffix;
    int fd =
        _open(candidate.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return;
    }
    stream_ = _fdopen(fd, "wb");
    if (!stream_) {
      _close(fd);
      _unlink(candidate.c_str());
      return;
    }
    tempPath_ = candidate;
  }
}

FileReplacement::~FileReplacement() {
  if (stream_) std::fclose(stream_);
  if (!tempPath_.empty()) _unlink(tempPath_.c_str());
}

bool FileReplacement::commit() {
  if (!stream_) return false;
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_) && _commit(_fileno(stream_)) == 0;
  ok = (std::fclose(stream_) == 0) && ok;
  stream_ = nullptr;
  if (!ok || !MoveFileExA(tempPath_.c_str(), path_.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return false;
  tempPath_.clear();
  return true;
}

bool removeFile(const char* path) {
  // A deletion can be reported done while the name stays (Wine defers it to
  // the close, where the host may still refuse it); only a name that is gone
  // counts as deleted.
  if (std::remove(path) != 0) return false;
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return true;
  errno = EACCES;  // the system kept the name
  return false;
}

}  // namespace nw
