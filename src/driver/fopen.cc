/*
 * Passes name and mode to openStream and returns its result unchanged.
 */
#include "driver/fopen.h"

#include "platform/files.h"

namespace nw {

FILE* FOPEN(const char* name, const char* mode) {
  return openStream(name, mode);
}

}  // namespace nw
