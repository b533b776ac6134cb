/*
 * Checks the point notices against a small register: when a reminder is due, what its letter says,
 * which points the summary names and which list line gives a due point its SysOp name. The fixture
 * fills a NodeState with three points and a listing period of 30 days, and the cases pass today in
 * as a fixed date, so no outcome depends on the clock.
 */
#include "driver/point_notices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/day_number.h"
#include "testing/date_testing.h"

namespace nw {
namespace {

class PointNoticesTest : public ::testing::Test {
 protected:
  // Point 5 is the one the window cases follow: 30 days after 2026-11-20 is 2026-12-20, its last
  // listed day. Point 3 wrote 11 days later and so is not yet due then, and point 8 is always
  // listed. remindDays is left for the tests that need it.
  PointNoticesTest() {
    node.settings.ownAddress = {2, 345, 67, 0};
    node.settings.activeDays = 30;
    add(3, false, "2026-12-01");
    add(5, false, "2026-11-20");
    add(8, true, "2026-01-01");
  }
  void add(int16_t number, bool always, const char* lastSeen) {
    node.points.addPoint(node.points.newPoint(number, always, "pw", DayNumber(dayOf(lastSeen))));
  }
  NodeState node;
};

TEST_F(PointNoticesTest, RemindsWithinTheWindowOnceASilence) {
  const PointEntry& point = *node.points.findPoint(5);  // drops out on 2026-12-21
  PointMemory none;
  struct Case {
    const char* today;
    bool due;
  } cases[] = {
      {"2026-12-13", false},  // age 23: 8 days before it drops out
      {"2026-12-14", true},   // age 24: the first day of the window (REMIND 7)
      {"2026-12-20", true},   // age 30: the last day the segment lists it
      {"2026-12-21", false},  // age 31: dropped out already
  };
  for (const Case& c : cases)
    EXPECT_EQ(dueReminder(point, dayOf(c.today), 30, 7, none), c.due) << c.today;
  // On 2026-12-16 the age is 26, inside the window of 24 to 30, so only the remembered reminder
  // can make the answer false.
  PointMemory reminded;
  reminded.rememberReminder({5, point.lastSeen.n, dayOf("2026-12-14")});
  EXPECT_FALSE(dueReminder(point, dayOf("2026-12-16"), 30, 7, reminded));
  // A letter since begins another silence.
  PointEntry wroteAgain = point;
  wroteAgain.lastSeen = DayNumber(dayOf("2026-11-25"));
  // The memory is asked for the number together with the last letter's day. The age is now 25,
  // still in the window, and the reminder kept for 2026-11-20 does not count for 2026-11-25.
  EXPECT_TRUE(dueReminder(wroteAgain, dayOf("2026-12-20"), 30, 7, reminded));
  EXPECT_FALSE(dueReminder(*node.points.findPoint(8), dayOf("2026-12-20"), 30, 7, none));
  // With remindDays 0 reminders are off, even on a day that is due with 7.
  EXPECT_FALSE(dueReminder(point, dayOf("2026-12-20"), 30, 0, none));
}

TEST_F(PointNoticesTest, ReminderLetter) {
  std::string body;
  NetmailMessage letter =
      reminderLetter(node.settings, *node.points.findPoint(5), "Ivan_Petrov", body);
  EXPECT_STREQ(letter.toName, "Ivan Petrov");
  EXPECT_STREQ(letter.fromName, "Roll Keeper");
  EXPECT_STREQ(letter.subject, "Your point leaves the point list soon");
  EXPECT_EQ(letter.toAddress.point, 5);
  EXPECT_EQ(letter.fromAddress.point, 0);
  EXPECT_STREQ(letter.pid, "RollKeeper");
  // The day of leaving is the last letter's day plus activeDays plus 1: 2026-11-20 and 31 days
  // give 2026-12-21. letter.body points into body, so this must be compared before body is written
  // again below.
  EXPECT_EQ(std::string(letter.body),
            "Your last letter to Roll Keeper was recorded on 2026-11-20.\r"
            "Point 2:345/67.5 leaves the point list segment on 2026-12-21\r"
            "unless a new letter comes before.\r\r"
            "To stay listed, write a new letter (not a reply) to Roll Keeper at 2:345/67\r"
            "whose subject is your password alone.\r");
  // An empty name falls back to the settings' SysOp name, which the fixture leaves at its default.
  letter = reminderLetter(node.settings, *node.points.findPoint(5), "", body);
  EXPECT_STREQ(letter.toName, "SysOp");
}

TEST_F(PointNoticesTest, SummaryOfWhoCameAndWent) {
  PointMemory memory;
  ListedPoints before;
  before.set(5).set(8).set(11);
  memory.rememberSentSegment(before);
  ListedPoints now;
  now.set(3).set(8);
  std::vector<PointReminder> reminded = {{3, dayOf("2026-12-01"), dayOf("2026-12-31")}};
  // The sets differ in 3, 5 and 11; point 8 is in both and goes unmentioned. Point 11 was sent but
  // is not in the register, so it has no day to show. The day after a reminded point is read from
  // its register entry, not from the reminder.
  EXPECT_EQ(pointSummary(node, memory, now, reminded, "\r"),
            "Left the segment: 5 (2026-11-20), 11 (not configured)\r"
            "Back or new in the segment: 3 (2026-12-01)\r"
            "Reminded: 3 (2026-12-01)\r");
  EXPECT_EQ(pointSummary(node, memory, before, {}, "\n"), "");
  // Before any segment was remembered, nobody is said to have come or gone.
  EXPECT_EQ(pointSummary(node, PointMemory(), now, {}, "\n"), "");
}

// The changed points are found a word of the set at a time: those at the
// edges of a word and the highest number are not missed, and come in order.
TEST_F(PointNoticesTest, SummaryFindsPointsAtTheEdgesOfTheSet) {
  PointMemory memory;
  ListedPoints before;
  // With 64-bit words, 63 is the last bit of the first word and 64 the first bit of the second.
  // 128 stands in both sets, so it must not be named.
  before.set(63).set(128).set(kMaxPointNumber);
  memory.rememberSentSegment(before);
  ListedPoints now;
  now.set(1).set(64).set(128);
  EXPECT_EQ(pointSummary(node, memory, now, {}, "\n"),
            "Left the segment: 63 (not configured), 32767 (not configured)\n"
            "Back or new in the segment: 1 (not configured), 64 (not configured)\n");
}

TEST_F(PointNoticesTest, LongListsAreCounted) {
  PointMemory memory;
  // An empty set counts as a remembered segment too, so every point listed now is new.
  memory.rememberSentSegment(ListedPoints());
  ListedPoints now;
  for (size_t n = 1000; n < 1250; ++n)
    now.set(n);
  std::string summary = pointSummary(node, memory, now, {}, "\n");
  // Of the 250 points the first 100 are named, 1000 to 1099, which leaves 150 to count. Naming
  // them all would take over 5000 bytes, well past the bound below.
  EXPECT_NE(summary.find(", 1099 (not configured) and 150 more\n"), std::string::npos) << summary;
  EXPECT_LT(summary.size(), 3000u);
}

TEST(SysopNameOfLine, IsTheFifthField) {
  struct Case {
    const char* line;
    const char* name;
  } cases[] = {
      {"Point,5,Sys,Place,Ivan_Petrov,-Unpublished-,300", "Ivan_Petrov"},
      {"Point,5,Sys,Place,Ivan_Petrov", "Ivan_Petrov"},
      {"Point,5,Sys,Place,,-Unpublished-,300", ""},
      {"Point,5,Sys,Place", ""},
      {"Point,5", ""},
  };
  // A name ends at the fifth field's comma or at the end of the line; a line with fewer than four
  // commas has no fifth field and gives an empty name.
  for (const Case& c : cases)
    EXPECT_EQ(sysopNameOfLine(c.line, std::strlen(c.line)), c.name) << c.line;
}

TEST_F(PointNoticesTest, DuePointsTakeTheirNamesFromTheirFirstLine) {
  node.settings.remindDays = 7;
  // On this day points 3 and 5 are 0 and 11 days old, short of the 24 at which the window opens.
  DueReminders none(node, dayOf("2026-12-01"), PointMemory());
  EXPECT_FALSE(none.any());
  DueReminders reminders(node, dayOf("2026-12-20"), PointMemory());
  ASSERT_TRUE(reminders.any());
  ASSERT_EQ(reminders.due().size(), 1u);
  const char first[] = "Point,5,S,P,First_Name,-Unpublished-,300";
  const char second[] = "Point,5,S,P,Second,-Unpublished-,300";
  const char other[] = "Point,3,S,P,Other,-Unpublished-,300";
  // Point 3 is 19 days old on 2026-12-20 and not due, so its line is passed over. The second line
  // of point 5 comes after its name was taken and changes nothing.
  reminders.seeLine({3, other, sizeof other - 1, 3});
  reminders.seeLine({4, first, sizeof first - 1, 5});
  reminders.seeLine({5, second, sizeof second - 1, 5});
  EXPECT_EQ(reminders.due()[0].entry->number, 5);
  EXPECT_EQ(reminders.due()[0].sysopName, "First_Name");
}

}  // namespace
}  // namespace nw
