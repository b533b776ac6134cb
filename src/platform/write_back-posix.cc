/*
 * Flushes early through fdatasync, whose errno the flusher thread reads.
 */
#include <unistd.h>

#include "platform/write_back.h"

namespace nw {

bool flushesEarly() {
  return true;
}

bool flushFileData(int descriptor) {
  return fdatasync(descriptor) == 0;
}

}  // namespace nw
