// The point register: the configured points in configuration order, with an
// index by point number, and the CRC of the segment sent last.
#pragma once

#include <cstdint>

#include "base/day_number.h"
#include "base/tarray.h"

namespace nw {

// Point numbers run from 1 to this.
constexpr int32_t kMaxPointNumber = 32767;

struct PointEntry {
  int16_t number = 0;        // 1 to kMaxPointNumber, unique within the register
  int16_t alwaysListed = 0;  // 1 for a point that is always listed, 0 while active
  char* password = nullptr;  // 1 to 9 characters; owned by the entry (malloc)
  DayNumber lastSeen;        // day of the last accepted letter
};

// The configured points in the order of the configuration lines. The register
// owns the entries: they live until the program ends, and are released then.
// Add entries only through addPoint, which keeps the index in step.
extern tArray<PointEntry> pointTable;

// The CRC of the segment point list sent last; 0 until the data file gives one.
extern uint32_t sentListCrc;

// Appends entry (taking it over) to pointTable and indexes it. False, and the
// entry still the caller's, when its number is outside 1..kMaxPointNumber or
// the table cannot grow.
bool addPoint(PointEntry* entry);

// The first entry added with number, without scanning the table; null when no
// entry has it or it lies outside 1..kMaxPointNumber (any 32-bit number may be
// asked for, as a point list line gives it).
PointEntry* findPoint(int32_t number);

// Makes an entry for point number, with its own copy of password and lastSeen
// day; null when no storage can be had. Release with releasePoint unless
// addPoint took it.
PointEntry* newPoint(int16_t number, bool alwaysListed, const char* password, DayNumber day);
void releasePoint(PointEntry* entry);

// Releases every entry and empties the register, sentListCrc included. Runs at
// program end; tests call it between cases.
void clearPointTable();

}  // namespace nw
