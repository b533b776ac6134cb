#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace nw {

const char* reasonText(int error) {
  if (error == kNotRegularFile) return "not a regular file";
  return std::strerror(error);
}

bool isNotRegularFileError(int error) {
  return error == kNotRegularFile || error == EISDIR;
}

bool addFileName(const char* path, const char* newPath, DirectorySyncs* deferredSyncs) {
  int linked = linkFileName(path, newPath, deferredSyncs);
  if (linked >= 0) return linked == 1;
  // A file system without hard links: a copy of the bytes.
  errno = 0;
  FILE* from = openStream(path, "rb");
  if (!from) return false;
  NewFile copy;
  bool copied = copy.create(newPath, openStream, "wbxu");
  char block[65536];
  size_t got;
  while (copied && (got = std::fread(block, 1, sizeof block, from)) > 0)
    copied = std::fwrite(block, 1, got, copy.stream()) == got;
  int error = errno;
  if (copied && std::ferror(from)) copied = false;
  std::fclose(from);
  if (!copied) {
    errno = error != 0 ? error : EIO;
    return false;
  }
  NewFile::Publication published = copy.publish(newPath, deferredSyncs);
  if (published == NewFile::kNameTaken) errno = EEXIST;
  return published == NewFile::kPublished;
}

}  // namespace nw
