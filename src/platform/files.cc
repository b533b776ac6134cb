/*
 * Turns error numbers into text and singles out refusals of non-regular files.
 */
#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace nw {

const char* reasonText(int error) {
  // Checked before strerror, which knows only the system's own numbers.
  if (error == kNotRegularFile) return "not a regular file";
  return std::strerror(error);
}

bool isNotRegularFileError(int error) {
  return error == kNotRegularFile || error == EISDIR;
}

}  // namespace nw
