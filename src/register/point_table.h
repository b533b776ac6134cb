// The point register of the node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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

// The point register: the configured points in the order of the
// configuration lines, with an index by point number, and the CRC of the
// segment sent last. It owns the entries: they lie side by side in storage
// reserved for kMaxPointNumber of them when the register is made, so that
// reading many points costs no allocation for each; the system gives the
// storage's pages as they are first touched, so a small register costs
// little. Add entries only through addPoint, which keeps the index in step.
class PointRegister {
 public:
  PointRegister();
  PointRegister(const PointRegister&) = delete;
  PointRegister& operator=(const PointRegister&) = delete;

  // The CRC of the segment point list sent last; 0 until the data file
  // gives one.
  uint32_t sentListCrc = 0;

  // The number of points added, and the one in place index (0 .. count() -
  // 1, in the order they were added), or null outside that range.
  int32_t count() const { return table_.count; }
  PointEntry* operator[](int32_t index) const { return table_[index]; }

  // Appends entry, made by newPoint, and indexes it. False, and the entry
  // still the caller's, when its number is outside 1..kMaxPointNumber or the
  // table cannot grow (or it was not made by this register's newPoint).
  bool addPoint(PointEntry* entry);

  // The first entry added with number, without scanning the table; null when
  // no entry has it or it lies outside 1..kMaxPointNumber (any 32-bit number
  // may be asked for, as a point list line gives it).
  PointEntry* findPoint(int32_t number);
  const PointEntry* findPoint(int32_t number) const;

  // Makes an entry for point number in the register's storage, with its own
  // copy of password and lastSeen day; null when password is longer than
  // kMaxPasswordLength or the storage is all taken. Give it back with
  // releasePoint unless addPoint took it.
  PointEntry* newPoint(int16_t number, bool alwaysListed, const char* password, DayNumber day);
  // Gives back the last entry made (an earlier one stays taken until
  // clear); null does nothing.
  void releasePoint(PointEntry* entry);

  // Empties the register and its storage, sentListCrc included; the entries
  // made before are gone.
  void clear();

 private:
  // Room for kMaxPointNumber entries, reserved once and never grown, so
  // that an entry stays where it was made.
  std::vector<PointEntry> storage_;
  // Slot n holds 1 + the place in storage_ of the first entry added with
  // point number n, or 0. Small enough (64 KiB in all) to stay in the
  // processor's cache while the points are read in any order; made in
  // blocks of kIndexBlock slots, each when a point of its numbers is first
  // added, so that a small register neither fills nor touches the rest.
  static constexpr size_t kIndexBlock = 1024;
  std::unique_ptr<uint16_t[]> index_[(kMaxPointNumber + kIndexBlock) / kIndexBlock];
  tArray<PointEntry> table_;
};

}  // namespace nw
