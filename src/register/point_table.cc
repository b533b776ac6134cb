#include "register/point_table.h"

#include <cstdint>
#include <cstring>

namespace nw {

// The entries, of which the first pointsMade are taken; slot n of the index
// holds 1 + the place in pointStorage of the first entry added with point
// number n, or 0. Zero-initialised storage, so it exists before anything
// runs and needs no allocation; the system gives its pages as they are first
// touched, so a small register costs little. The index is small enough (64
// KiB) to stay in the processor's cache while the points are read in any
// order.
namespace {
PointEntry pointStorage[kMaxPointNumber];
int32_t pointsMade = 0;
uint16_t pointIndex[kMaxPointNumber + 1];
}  // namespace

bool addPoint(PointEntry* entry) {
  if (!entry || entry->number < 1) return false;
  // Only an entry of the storage can be indexed.
  uintptr_t at = reinterpret_cast<uintptr_t>(entry);
  uintptr_t first = reinterpret_cast<uintptr_t>(pointStorage);
  if (at < first || at >= first + sizeof pointStorage) return false;
  if (!pointTable.add(entry)) return false;
  if (pointIndex[entry->number] == 0)
    pointIndex[entry->number] = static_cast<uint16_t>(entry - pointStorage + 1);
  return true;
}

PointEntry* findPoint(int32_t number) {
  if (number < 1 || number > kMaxPointNumber) return nullptr;
  uint16_t slot = pointIndex[number];
  return slot ? &pointStorage[slot - 1] : nullptr;
}

PointEntry* newPoint(int16_t number, bool alwaysListed, const char* password, DayNumber day) {
  size_t length = std::strlen(password);
  if (length > kMaxPasswordLength || pointsMade == kMaxPointNumber) return nullptr;
  PointEntry* entry = &pointStorage[pointsMade++];
  *entry = PointEntry{number, int16_t(alwaysListed ? 1 : 0), {}, day};
  std::memcpy(entry->password, password, length + 1);
  return entry;
}

void releasePoint(PointEntry* entry) {
  if (entry && pointsMade > 0 && entry == &pointStorage[pointsMade - 1]) --pointsMade;
}

void clearPointTable() {
  for (int32_t i = 0; i < pointTable.count; ++i) {
    PointEntry* entry = pointTable[i];
    if (entry->number >= 1) pointIndex[entry->number] = 0;
  }
  pointTable.count = 0;
  pointsMade = 0;
  sentListCrc = 0;
}

}  // namespace nw
