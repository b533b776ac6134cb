#include "register/state_file.h"

#include <cerrno>
#include <cstdio>

#include "platform/files.h"

namespace nw {

Outcome readStateFile(const char* path, size_t maxSize, std::string& text) {
  text.clear();
  errno = 0;
  FILE* file = openStream(path, "rb");
  if (!file) return Outcome::failure(errno);
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0 && text.size() <= maxSize)
    text.append(block, got);
  int error = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (error == 0 && text.size() > maxSize) error = EFBIG;
  if (error != 0) {
    text.clear();
    return Outcome::failure(error);
  }
  return Outcome::success();
}

Outcome replaceStateFile(const char* path, const std::string& text) {
  errno = 0;
  FileReplacement replacement(path);
  bool written = replacement.stream() &&
                 std::fwrite(text.data(), 1, text.size(), replacement.stream()) == text.size() &&
                 replacement.commit();
  return written ? Outcome::success() : Outcome::failure(errno);
}

}  // namespace nw
