#include "register/point_table.h"

#include <gtest/gtest.h>

#include <climits>

#include "testing/register_testing.h"

namespace nw {
namespace {

class PointTableTest : public RegisterTest {};

TEST_F(PointTableTest, FindsOnlyNumbersOfPoints) {
  PointEntry* low = newPoint(1, false, "a", DayNumber(1));
  PointEntry* high = newPoint(kMaxPointNumber, true, "b", DayNumber(2));
  ASSERT_TRUE(addPoint(low));
  ASSERT_TRUE(addPoint(high));
  EXPECT_EQ(findPoint(1), low);
  EXPECT_EQ(findPoint(kMaxPointNumber), high);
  EXPECT_STREQ(findPoint(kMaxPointNumber)->password, "b");
  EXPECT_EQ(high->alwaysListed, 1);
  // Numbers whose low 16 bits name a configured point are still not points.
  for (int32_t n : {0, 2, -1, -32767, 32768, 65537, 65536 + 32767, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(findPoint(n), nullptr) << n;
  }
}

TEST_F(PointTableTest, FirstEntryWithANumberIsTheOneFound) {
  PointEntry* first = newPoint(5, false, "a", DayNumber(1));
  PointEntry* second = newPoint(5, true, "b", DayNumber(1));
  ASSERT_TRUE(addPoint(first));
  ASSERT_TRUE(addPoint(second));
  EXPECT_EQ(pointTable.count, 2);
  EXPECT_EQ(findPoint(5), first);
}

TEST_F(PointTableTest, RefusesNumbersThatAreNotPoints) {
  for (int16_t n : {0, -1, -32768}) {
    PointEntry* entry = newPoint(n, false, "a", DayNumber(1));
    EXPECT_FALSE(addPoint(entry)) << n;
    releasePoint(entry);
  }
  EXPECT_FALSE(addPoint(nullptr));
  EXPECT_EQ(pointTable.count, 0);
}

TEST_F(PointTableTest, ClearEmptiesTableIndexAndCrc) {
  ASSERT_TRUE(addPoint(newPoint(7, false, "a", DayNumber(1))));
  sentListCrc = 99;
  clearPointTable();
  EXPECT_EQ(pointTable.count, 0);
  EXPECT_EQ(findPoint(7), nullptr);
  EXPECT_EQ(sentListCrc, 0u);
  PointEntry* again = newPoint(7, false, "b", DayNumber(1));
  ASSERT_TRUE(addPoint(again));
  EXPECT_EQ(findPoint(7), again);
}

TEST_F(PointTableTest, EntryKeepsItsOwnPassword) {
  char password[] = "secret";
  PointEntry* entry = newPoint(3, false, password, DayNumber(1));
  password[0] = 'X';
  EXPECT_STREQ(entry->password, "secret");
  releasePoint(entry);
  EXPECT_STREQ(newPoint(3, false, "123456789", DayNumber(1))->password, "123456789");
  EXPECT_EQ(newPoint(3, false, "1234567890", DayNumber(1)), nullptr);
}

// The storage holds an entry for every point number there can be, and no
// more; the last entry made can be given back, and clearing frees them all.
TEST_F(PointTableTest, StorageHoldsEveryPointNumber) {
  PointEntry* last = nullptr;
  for (int32_t n = 1; n <= kMaxPointNumber; ++n) {
    last = newPoint(static_cast<int16_t>(n), false, "pw", DayNumber(n));
    ASSERT_NE(last, nullptr) << n;
  }
  EXPECT_EQ(newPoint(1, false, "pw", DayNumber(1)), nullptr);
  releasePoint(last);
  PointEntry* again = newPoint(9, true, "x", DayNumber(3));
  EXPECT_EQ(again, last);
  EXPECT_EQ(again->number, 9);
  EXPECT_EQ(again->lastSeen.n, 3);
  clearPointTable();
  ASSERT_NE(newPoint(1, false, "pw", DayNumber(1)), nullptr);
}

}  // namespace
}  // namespace nw
