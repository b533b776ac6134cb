#include "register/point_table.h"

#include <cstring>

namespace nw {

// Slot n holds the first entry added with point number n. Zero-initialised
// storage, so it exists before anything runs and needs no allocation; so do
// the entries, of which the first pointsMade are taken. The system gives
// their pages as they are first touched, so a small register costs little.
namespace {
PointEntry* pointIndex[kMaxPointNumber + 1];
PointEntry pointStorage[kMaxPointNumber];
int32_t pointsMade = 0;
}  // namespace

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
    if (entry->number >= 1) pointIndex[entry->number] = nullptr;
  }
  pointTable.count = 0;
  pointsMade = 0;
  sentListCrc = 0;
}

}  // namespace nw
