#include "register/point_table.h"

#include <cstdlib>
#include <new>

#include "base/str.h"

namespace nw {

// Slot n holds the first entry added with point number n. Zero-initialised
// storage, so it exists before anything runs and needs no allocation.
namespace {
PointEntry* pointIndex[kMaxPointNumber + 1];
}

bool addPoint(PointEntry* entry) {
  if (!entry || entry->number < 1) return false;
  if (!pointTable.add(entry)) return false;
  if (!pointIndex[entry->number]) pointIndex[entry->number] = entry;
  return true;
}

PointEntry* findPoint(int32_t number) {
  if (number < 1 || number > kMaxPointNumber) return nullptr;
  return pointIndex[number];
}

PointEntry* newPoint(int16_t number, bool alwaysListed, const char* password, DayNumber day) {
  PointEntry* entry =
      new (std::nothrow) PointEntry{number, int16_t(alwaysListed ? 1 : 0), nullptr, day};
  if (!entry) return nullptr;
  entry->password = dupText(password);
  if (!entry->password) {
    delete entry;
    return nullptr;
  }
  return entry;
}

void releasePoint(PointEntry* entry) {
  if (!entry) return;
  std::free(entry->password);
  delete entry;
}

void clearPointTable() {
  for (int32_t i = 0; i < pointTable.count; ++i) {
    PointEntry* entry = pointTable[i];
    if (entry->number >= 1) pointIndex[entry->number] = nullptr;
    releasePoint(entry);
  }
  pointTable.count = 0;
  sentListCrc = 0;
}

}  // namespace nw
