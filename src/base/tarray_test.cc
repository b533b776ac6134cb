#include "base/tarray.h"

#include <gtest/gtest.h>

namespace nw {
namespace {

// Slot storage that can be made to fail.
struct FlakySlots {
  static bool fail;
  static void* allocate(size_t bytes) { return fail ? nullptr : std::malloc(bytes); }
  static void release(void* block) { std::free(block); }
};
bool FlakySlots::fail = false;

TEST(TArrayTest, NewArrayIsEmptyWithHundredSlots) {
  tArray<int> array;
  EXPECT_EQ(array.count, 0);
  EXPECT_EQ(array.capacity, 100);
  EXPECT_EQ(array[0], nullptr);
}

TEST(TArrayTest, GrowsByHundredKeepingOrder) {
  int items[101];
  tArray<int> array;
  for (int& item : items)
    ASSERT_TRUE(array.add(&item));
  EXPECT_EQ(array.count, 101);
  // At 100 slots the computed step is 100 / 200 * 100 = 0, which is raised to 100, giving 200.
  EXPECT_EQ(array.capacity, 200);
  for (int i = 0; i < 101; ++i)
    EXPECT_EQ(array[i], &items[i]);
  EXPECT_EQ(array[-1], nullptr);
  EXPECT_EQ(array[101], nullptr);
  EXPECT_EQ(array[1000], nullptr);
}

// Slot storage that counts its growths.
struct CountedSlots {
  static int allocations;
  static void* allocate(size_t bytes) {
    ++allocations;
    return std::malloc(bytes);
  }
  static void release(void* block) { std::free(block); }
};
int CountedSlots::allocations = 0;

// A register of 32767 points must not copy its slots once per hundred.
TEST(TArrayTest, LargeArraysGrowInFewStepsOfHundreds) {
  static int items[32767];
  // Reset before the array exists, because its constructor already makes the first allocation.
  CountedSlots::allocations = 0;
  tArray<int, CountedSlots> array;
  for (int& item : items) {
    ASSERT_TRUE(array.add(&item));
    ASSERT_EQ(array.capacity % 100, 0);
  }
  // The capacities run 100, 200, 300, 400, 600, 900 and so on to 31600 and 47400, 16 allocations
  // in all; steps of 100 would take 328.
  EXPECT_LT(CountedSlots::allocations, 30);
  for (int i = 0; i < 32767; ++i)
    ASSERT_EQ(array[i], &items[i]);
}

TEST(TArrayTest, FailedGrowthChangesNothing) {
  int items[100];
  int extra = 0;
  tArray<int, FlakySlots> array;
  for (int& item : items)
    array.add(&item);
  // Set only once the 100 initial slots are full, so that the next add is the one that must grow.
  FlakySlots::fail = true;
  EXPECT_FALSE(array.add(&extra));
  FlakySlots::fail = false;
  EXPECT_EQ(array.count, 100);
  EXPECT_EQ(array.capacity, 100);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(array[i], &items[i]);
}

TEST(TArrayTest, RecoversWhenFirstSlotsWereRefused) {
  FlakySlots::fail = true;
  tArray<int, FlakySlots> array;
  FlakySlots::fail = false;
  EXPECT_EQ(array.capacity, 0);
  EXPECT_EQ(array.items, nullptr);
  int item = 7;
  // With count and capacity both 0 the first add takes the growth path, which skips the copy from
  // the null slots.
  EXPECT_TRUE(array.add(&item));
  EXPECT_EQ(array.capacity, 100);
  EXPECT_EQ(array[0], &item);
}

TEST(TArrayTest, DestructionLeavesItemsAlone) {
  int* item = new int(42);
  {
    tArray<int> array;
    array.add(item);
  }
  EXPECT_EQ(*item, 42);
  delete item;
}

}  // namespace
}  // namespace nw
