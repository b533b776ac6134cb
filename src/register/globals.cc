// The process-wide objects of the register, defined together so that they are
// built in this order at start-up and released in the reverse order at exit.

#include "register/point_table.h"
#include "register/settings.h"

namespace nw {

tArray<PointEntry> pointTable;

namespace {
// The table holds pointers only; the register owns the entries and releases
// them while the table still exists.
struct PointOwner {
  ~PointOwner() { clearPointTable(); }
} pointOwner;
}  // namespace

uint32_t sentListCrc = 0;

Settings settings;

}  // namespace nw
