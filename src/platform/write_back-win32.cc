#include <cerrno>

#include "platform/write_back.h"

namespace nw {

// The system writes the file out in its own time; the flush at the end
// stays the only one.
bool flushesEarly() {
  return false;
}

bool flushFileData(int) {
  errno = ENOSYS;
  return false;
}

}  // namespace nw
