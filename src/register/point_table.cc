/*
 * Keeps the entries in one vector and finds them by number through a two-level index. An entry is
 * made by newPoint, then either taken by addPoint, which puts it in the table and the index, or
 * given back by releasePoint. Table and callers hold plain pointers into the vector, so it must
 * never reallocate.
 */
#include "register/point_table.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace nw {

PointRegister::PointRegister() {
  storage_.reserve(kMaxPointNumber);
}

bool PointRegister::addPoint(PointEntry* entry) {
  if (!entry || entry->number < 1) return false;
  // Only an entry of the storage can be indexed.
  const PointEntry* first = storage_.data();
  if (entry < first || entry >= first + storage_.size()) return false;
  size_t number = static_cast<size_t>(entry->number);
  // Number 5000, for example, lies in block 4 at slot 904.
  std::unique_ptr<uint16_t[]>& block = index_[number / kIndexBlock];
  if (!block) {
    // The empty parentheses zero the slots, and 0 means that no entry has the number.
    block.reset(new (std::nothrow) uint16_t[kIndexBlock]());
    if (!block) return false;
  }
  // The slot is written only after the table has taken the entry, so a failed add leaves no number
  // pointing at it.
  if (!table_.add(entry)) return false;
  uint16_t& slot = block[number % kIndexBlock];
  // A later entry with the same number joins the table but leaves the slot to the first.
  if (slot == 0) slot = static_cast<uint16_t>(entry - first + 1);
  return true;
}

const PointEntry* PointRegister::findPoint(int32_t number) const {
  if (number < 1 || number > kMaxPointNumber) return nullptr;
  const std::unique_ptr<uint16_t[]>& block = index_[static_cast<size_t>(number) / kIndexBlock];
  uint16_t slot = block ? block[static_cast<size_t>(number) % kIndexBlock] : 0;
  return slot ? &storage_[slot - 1] : nullptr;
}

PointEntry* PointRegister::findPoint(int32_t number) {
  return const_cast<PointEntry*>(static_cast<const PointRegister*>(this)->findPoint(number));
}

PointEntry* PointRegister::newPoint(int16_t number, bool alwaysListed, const char* password,
                                    DayNumber day) {
  size_t length = std::strlen(password);
  // Checking for a full storage before the push keeps it within the reserved room.
  if (length > kMaxPasswordLength || storage_.size() == size_t(kMaxPointNumber)) return nullptr;
  storage_.push_back(PointEntry{number, int16_t(alwaysListed ? 1 : 0), {}, day});
  PointEntry* entry = &storage_.back();
  std::memcpy(entry->password, password, length + 1);
  return entry;
}

void PointRegister::releasePoint(PointEntry* entry) {
  if (entry && !storage_.empty() && entry == &storage_.back()) storage_.pop_back();
}

void PointRegister::clear() {
  // The entries tell which slots to zero, so this must run before the storage is cleared; the
  // blocks stay for reuse.
  for (int32_t i = 0; i < table_.count; ++i) {
    PointEntry* entry = table_[i];
    if (entry->number >= 1)
      index_[static_cast<size_t>(entry->number) / kIndexBlock]
            [static_cast<size_t>(entry->number) % kIndexBlock] = 0;
  }
  table_.count = 0;
  storage_.clear();
  sentListCrc = 0;
}

}  // namespace nw
