// The process-wide objects of the register, defined together so that they are
// built in this order at start-up and released in the reverse order at exit.

#include "register/point_table.h"
#include "register/settings.h"

namespace nw {

// It holds pointers only: the entries are in the register's own storage,
// which needs no release.
tArray<PointEntry> pointTable;

uint32_t sentListCrc = 0;

Settings settings;

}  // namespace nw
