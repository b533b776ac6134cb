#include "driver/entry.h"

#include <cstdio>

namespace nw {

int runNodeward(int, char**) {
  std::printf("nodeward\n");
  return kExitOk;
}

}  // namespace nw
