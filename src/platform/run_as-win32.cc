#include "platform/run_as.h"

namespace nw {

// Windows has no root whose rights a run could take over: every run keeps
// the rights of the user who started it.
NodeUser takeOnNodeUser(const std::string&) {
  return NodeUser();
}

bool changeableByOthers(const std::string&, ChangeablePart*) {
  return false;
}

}  // namespace nw
