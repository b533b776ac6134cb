/*
 * Reads a file whole, replaces one whole, and splits text already in memory into lines. The
 * functions share no state; both that use the disk clear errno first, so no older error is
 * reported.
 */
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
  // The size test follows each append: with maxSize 4096, a 5000-byte file is taken as 4096 + 904,
  // then refused.
  while ((got = std::fread(block, 1, sizeof block, file)) > 0 && text.size() <= maxSize)
    text.append(block, got);
  // Saved before fclose, which may change errno.
  int error = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (error == 0 && text.size() > maxSize) error = EFBIG;
  if (error != 0) {
    text.clear();
    return Outcome::failure(error);
  }
  return Outcome::success();
}

Outcome replaceStateFile(const char* path, const std::string& text, bool durable) {
  errno = 0;
  FileReplacement replacement(path);
  if (!durable) replacement.skipFlushes();
  // A short write stops the chain before commit.
  bool written = replacement.stream() &&
                 std::fwrite(text.data(), 1, text.size(), replacement.stream()) == text.size() &&
                 replacement.commit();
  return written ? Outcome::success() : Outcome::failure(errno);
}

bool stateLines(const char* bytes, size_t size, const char* firstLine,
                std::vector<std::string>& lines) {
  lines.clear();
  std::string all(bytes, size);
  bool first = true;
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(at, end - at);
    // Without a last LF this is size + 1, which ends the loop; a last LF adds no empty line.
    at = end + 1;
    if (first && line != firstLine) return false;
    if (!first) lines.push_back(line);
    first = false;
  }
  return true;
}

}  // namespace nw
