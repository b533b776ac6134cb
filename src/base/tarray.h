// tArray: a growable array of item pointers. It owns its slot vector, never
// the items. The capacity is always a multiple of 100 slots: it grows by 100
// while small and by half of itself (in hundreds) once larger, so that adding
// n items copies O(n) slots in all; a failed growth leaves the array as it
// was.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace nw {

struct MallocSlots {
  static void* allocate(size_t bytes) { return std::malloc(bytes); }
  static void release(void* block) { std::free(block); }
};

template <typename T, typename Alloc = MallocSlots>
class tArray {
 public:
  static constexpr int32_t kGrowth = 100;

  T** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

  tArray() {
    items = static_cast<T**>(Alloc::allocate(kGrowth * sizeof(T*)));
    capacity = items ? kGrowth : 0;
  }
  ~tArray() { Alloc::release(items); }
  tArray(const tArray&) = delete;
  tArray& operator=(const tArray&) = delete;

  // Appends item; false (and nothing changed) when the slots cannot grow.
  bool add(T* item) {
    if (count == capacity) {
      int32_t step = capacity / (2 * kGrowth) * kGrowth;
      if (step < kGrowth) step = kGrowth;
      T** grown = static_cast<T**>(Alloc::allocate((capacity + step) * sizeof(T*)));
      if (!grown) return false;
      if (count > 0) std::memcpy(grown, items, count * sizeof(T*));
      Alloc::release(items);
      items = grown;
      capacity += step;
    }
    items[count++] = item;
    return true;
  }

  // The item in slot index, or null outside 0 .. count - 1.
  T* operator[](int32_t index) const {
    return (index < 0 || index >= count) ? nullptr : items[index];
  }
};

}  // namespace nw
