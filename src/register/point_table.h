// The point register: the configured points in configuration order, with an
// index by point number, and the CRC of the segment sent last.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/day_number.h"
#include "base/tarray.h"

namespace nw {

// Point numbers run from 1 to this.
constexpr int32_t kMaxPointNumber = 32767;

// The longest password of a point.
constexpr size_t kMaxPasswordLength = 9;

struct PointEntry {
  int16_t number = 0;        // 1 to kMaxPointNumber, unique within the register
  int16_t alwaysListed = 0;  // 1 for a point that is always listed, 0 while active
  char password[kMaxPasswordLength + 1] = {};  // 1 to 9 characters, held in the entry
  DayNumber lastSeen;                          // day of the last accepted letter
};

// The configured points in the order of the configuration lines. The register
// owns the entries: they lie side by side in storage of the program's own,
// room for kMaxPointNumber of them, that is neither allocated nor released,
// so that reading many points costs no allocation for each and the end of the
// program no release of each.
// Add entries only through addPoint, which keeps the index in step.
extern tArray<PointEntry> pointTable;

// The CRC of the segment point list sent last; 0 until the data file gives one.
extern uint32_t sentListCrc;

// Appends entry, made by newPoint, to pointTable and indexes it. False, and
// the entry still the caller's, when its number is outside 1..kMaxPointNumber
// or the table cannot grow (or it was not made by newPoint).
bool addPoint(PointEntry* entry);

// The first entry added with number, without scanning the table; null when no
// entry has it or it lies outside 1..kMaxPointNumber (any 32-bit number may be
// asked for, as a point list line gives it).
PointEntry* findPoint(int32_t number);

// Makes an entry for point number in the register's storage, with its own
// copy of password and lastSeen day; null when password is longer than
// kMaxPasswordLength or the storage is all taken. Give it back with
// releasePoint unless addPoint took it.
PointEntry* newPoint(int16_t number, bool alwaysListed, const char* password, DayNumber day);
// Gives back the last entry made (an earlier one stays taken until
// clearPointTable); null does nothing.
void releasePoint(PointEntry* entry);

// Empties the register and its storage, sentListCrc included; the entries
// made before are gone. Tests call it between cases.
void clearPointTable();

}  // namespace nw
