/*
 * Exercises the register through the calls its users make: newPoint, then addPoint or
 * releasePoint, then findPoint. Several tests compare pointers rather than contents, because an
 * entry has to stay at the address where it was made. The limits of number, password length and
 * storage are each tried on both sides.
 */
#include "register/point_table.h"

#include <gtest/gtest.h>

#include <climits>

#include "testing/register_testing.h"

namespace nw {
namespace {

class PointTableTest : public RegisterTest {};

TEST_F(PointTableTest, FindsOnlyNumbersOfPoints) {
  PointEntry* low = points.newPoint(1, false, "a", DayNumber(1));
  PointEntry* high = points.newPoint(kMaxPointNumber, true, "b", DayNumber(2));
  ASSERT_TRUE(points.addPoint(low));
  ASSERT_TRUE(points.addPoint(high));
  EXPECT_EQ(points.findPoint(1), low);
  EXPECT_EQ(points.findPoint(kMaxPointNumber), high);
  EXPECT_STREQ(points.findPoint(kMaxPointNumber)->password, "b");
  EXPECT_EQ(high->alwaysListed, 1);
  // Numbers whose low 16 bits name a configured point are still not points;
  // nor are those beside a point's, or where no point was added near.
  for (int32_t n :
       {0, 2, 1024, 5000, 32766, -1, -32767, 32768, 65537, 65536 + 32767, INT32_MAX, INT32_MIN}) {
    // 65537 has the low 16 bits of point 1, so narrowing before the range check would find it.
    // 1024 falls in a block that was never made, and 32766 in one that exists but has an empty
    // slot.
    EXPECT_EQ(points.findPoint(n), nullptr) << n;
  }
}

TEST_F(PointTableTest, FirstEntryWithANumberIsTheOneFound) {
  PointEntry* first = points.newPoint(5, false, "a", DayNumber(1));
  PointEntry* second = points.newPoint(5, true, "b", DayNumber(1));
  ASSERT_TRUE(points.addPoint(first));
  ASSERT_TRUE(points.addPoint(second));
  // The second entry is still counted and reachable by its place; only the search by number passes
  // it over.
  EXPECT_EQ(points.count(), 2);
  EXPECT_EQ(points.findPoint(5), first);
}

TEST_F(PointTableTest, RefusesNumbersThatAreNotPoints) {
  for (int16_t n : {0, -1, -32768}) {
    // newPoint does not check the number; the refusal comes from addPoint, which leaves the entry
    // with the caller to give back.
    PointEntry* entry = points.newPoint(n, false, "a", DayNumber(1));
    EXPECT_FALSE(points.addPoint(entry)) << n;
    points.releasePoint(entry);
  }
  EXPECT_FALSE(points.addPoint(nullptr));
  EXPECT_EQ(points.count(), 0);
}

TEST_F(PointTableTest, ClearEmptiesTableIndexAndCrc) {
  ASSERT_TRUE(points.addPoint(points.newPoint(7, false, "a", DayNumber(1))));
  points.sentListCrc = 99;
  points.clear();
  EXPECT_EQ(points.count(), 0);
  EXPECT_EQ(points.findPoint(7), nullptr);
  EXPECT_EQ(points.sentListCrc, 0u);
  PointEntry* again = points.newPoint(7, false, "b", DayNumber(1));
  ASSERT_TRUE(points.addPoint(again));
  // Finding the new entry shows that the old slot was zeroed and set afresh, since an occupied
  // slot is not overwritten.
  EXPECT_EQ(points.findPoint(7), again);
}

TEST_F(PointTableTest, EntryKeepsItsOwnPassword) {
  char password[] = "secret";
  PointEntry* entry = points.newPoint(3, false, password, DayNumber(1));
  password[0] = 'X';
  EXPECT_STREQ(entry->password, "secret");
  points.releasePoint(entry);
  EXPECT_STREQ(points.newPoint(3, false, "123456789", DayNumber(1))->password, "123456789");
  // Room is left in the storage, so the null comes from the length alone: ten characters against
  // nine.
  EXPECT_EQ(points.newPoint(3, false, "1234567890", DayNumber(1)), nullptr);
}

// The storage holds an entry for every point number there can be, and no
// more; the last entry made can be given back, and clearing frees them all.
TEST_F(PointTableTest, StorageHoldsEveryPointNumber) {
  // None of these entries is added to the table: the limit counts the entries made, not those
  // added.
  PointEntry* last = nullptr;
  for (int32_t n = 1; n <= kMaxPointNumber; ++n) {
    last = points.newPoint(static_cast<int16_t>(n), false, "pw", DayNumber(n));
    ASSERT_NE(last, nullptr) << n;
  }
  EXPECT_EQ(points.newPoint(1, false, "pw", DayNumber(1)), nullptr);
  points.releasePoint(last);
  PointEntry* again = points.newPoint(9, true, "x", DayNumber(3));
  // Giving back the last entry frees exactly its place, and the next one made takes the same
  // address.
  EXPECT_EQ(again, last);
  EXPECT_EQ(again->number, 9);
  EXPECT_EQ(again->lastSeen.n, 3);
  points.clear();
  ASSERT_NE(points.newPoint(1, false, "pw", DayNumber(1)), nullptr);
}

}  // namespace
}  // namespace nw
