// The run's state: what the configuration and the data file say of the node.
// A command makes one, has the configuration and the data file read into it
// and passes it on to what needs it; nothing of it is shared beyond the run.
#pragma once

#include "register/point_table.h"
#include "register/settings.h"

namespace nw {

struct NodeState {
  Settings settings;
  PointRegister points;
};

}  // namespace nw
