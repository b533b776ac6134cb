#include "driver/usage.h"

#include <cstdio>

namespace nw {

void help() {
  std::printf("Nodeward point roll keeper %d.%d\n", NODEWARD_VERSION_MAJOR, NODEWARD_VERSION_MINOR);
  std::printf("Usage:  nodeward  create       - create datafiles\n");
  std::printf("        nodeward  send         - send point-list to PC\n");
  std::printf("        nodeward  check msg    - add point from msg file\n");
  std::printf("        nodeward  status       - show points and segment\n");
}

}  // namespace nw
