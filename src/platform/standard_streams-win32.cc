#include "platform/standard_streams.h"

namespace nw {

// The C runtime keeps descriptors 0 to 2 for the standard streams whether
// the process has them or not, so no file takes their place; a missing
// standard output fails every write, which shows as lost output.
bool keepStandardStreamsTaken() {
  return false;
}

}  // namespace nw
