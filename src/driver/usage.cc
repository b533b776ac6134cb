/*
 * Builds the usage text from the command table, so an entry added there appears without a change
 * here.
 */
#include "driver/usage.h"

#include <cstdio>

#include "driver/commands.h"

namespace nw {

void help() {
  std::printf("Nodeward point roll keeper %d.%d\n", NODEWARD_VERSION_MAJOR, NODEWARD_VERSION_MINOR);
  for (size_t i = 0; i < kCommandCount; ++i)
    std::printf("%s nodeward  %s\n", i == 0 ? "Usage: " : "       ", kCommands[i].usage);
}

}  // namespace nw
