/*
 * Checks PointMemory mostly through its text, since text() writes out all that the memory holds:
 * comparing two texts compares two memories. Reading is tried with good lines, damaged ones and a
 * foreign first line, and the same text then goes through a file on disk. Dates are given as day
 * numbers made by dayOf.
 */
#include "register/point_memory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/day_number.h"
#include "testing/date_testing.h"

namespace nw {
namespace {

TEST(PointMemory, TextAndBackKeepEverything) {
  PointMemory memory;
  std::bitset<kMaxPointNumber + 1> sent;
  // The highest number takes the last bit of the set, which has one bit more than there are points
  // because bit 0 is never used.
  sent.set(1).set(7).set(kMaxPointNumber);
  memory.rememberSentSegment(sent);
  memory.rememberReminder({7, dayOf("2026-11-20"), dayOf("2026-12-28")});
  // Point 3 is remembered after point 7 but must come out before it, as the reminders are kept
  // sorted by number for the binary search.
  memory.rememberReminder({3, dayOf("2026-11-01"), dayOf("2026-12-07")});
  memory.rememberCopy({"/node/01590043.365", "/mail/net mail/12.msg"});
  // No "copied" line is expected: the last copy's number is still -1, and text() leaves it out
  // below 0. The blank inside the letter's path must survive, which is why the reader takes the
  // rest of the line rather than its third word.
  EXPECT_EQ(memory.text(),
            "nodeward point memory 1\n"
            "sent 1 7 32767\n"
            "reminded 3 2026-11-01 2026-12-07\n"
            "reminded 7 2026-11-20 2026-12-28\n"
            "attached /node/01590043.365 /mail/net mail/12.msg\n");
  PointMemory back;
  std::string text = memory.text();
  back.readText(text.data(), text.size());
  EXPECT_EQ(back.text(), text);
  EXPECT_TRUE(back.knowsSentSegment());
  EXPECT_TRUE(back.wasSent(7));
  EXPECT_FALSE(back.wasSent(3));
  // The match is on the exact day of the last letter, not on the point alone.
  EXPECT_TRUE(back.remindedIn(7, dayOf("2026-11-20")));
  // A point that wrote since its reminder is in a silence of its own.
  EXPECT_FALSE(back.remindedIn(7, dayOf("2026-12-01")));
  ASSERT_EQ(back.copies().size(), 1u);
  EXPECT_EQ(back.copies()[0].letter, "/mail/net mail/12.msg");
  back.forgetCopy("/node/01590043.365");
  EXPECT_TRUE(back.copies().empty());
}

TEST(PointMemory, ANewReminderTakesThePlaceOfTheOld) {
  PointMemory memory;
  memory.rememberReminder({5, dayOf("2026-10-01"), dayOf("2026-11-02")});
  memory.rememberReminder({5, dayOf("2026-11-10"), dayOf("2026-12-14")});
  ASSERT_EQ(memory.reminders().size(), 1u);
  EXPECT_EQ(memory.reminderOf(5)->sentOn, dayOf("2026-12-14"));
  EXPECT_EQ(memory.reminderOf(6), nullptr);
}

TEST(PointMemory, LinesThatCannotBeReadArePassedOver) {
  struct Case {
    const char* name;
    const char* text;
    // What text() gives after the reading, so the first line is there even when nothing was kept.
    // One bad number drops the whole "sent" line, while the lines after it are still read. A bare
    // "sent" is kept, because a segment without points differs from no known segment.
    const char* kept;
  } cases[] = {
      {"not the file's own", "something else\nsent 1 2\n", "nodeward point memory 1\n"},
      {"empty", "", "nodeward point memory 1\n"},
      {"bad point in sent",
       "nodeward point memory 1\nsent 1 x 3\nreminded 2 2026-01-01 2026-02-01\n",
       "nodeward point memory 1\nreminded 2 2026-01-01 2026-02-01\n"},
      {"point out of range",
       "nodeward point memory 1\nsent 0\nreminded 32768 2026-01-01 2026-02-01\n",
       "nodeward point memory 1\n"},
      {"bad date", "nodeward point memory 1\nreminded 2 2026-02-30 2026-03-01\nreminded 4\n",
       "nodeward point memory 1\n"},
      {"no line end, CR", "nodeward point memory 1\nsent 4 9",
       "nodeward point memory 1\nsent 4 9\n"},
      {"unknown line", "nodeward point memory 1\nlater 3\nsent\n",
       "nodeward point memory 1\nsent\n"},
      {"blanks around the words", "nodeward point memory 1\n  sent  4   9 \nsentx 2\n",
       "nodeward point memory 1\nsent 4 9\n"},
  };
  for (const Case& c : cases) {
    PointMemory memory;
    // The size is counted without the closing NUL, so a case without a final line end really ends
    // at its last character.
    memory.readText(c.text, std::string(c.text).size());
    EXPECT_EQ(memory.text(), c.kept) << c.name;
  }
}

TEST(PointMemory, FileMissingIsEmptyAndWrittenFileReadsBack) {
  std::string path = ::testing::TempDir() + "point_memory_test.mem";
  std::remove(path.c_str());
  PointMemory memory;
  // The outcome is not done for a missing file, yet the memory is empty and usable, as a first run
  // needs.
  Outcome read = readPointMemory(path.c_str(), memory);
  EXPECT_FALSE(read.done);
  EXPECT_EQ(read.error, ENOENT);
  EXPECT_FALSE(memory.knowsSentSegment());
  memory.rememberReminder({12, dayOf("2026-12-01"), dayOf("2026-12-31")});
  ASSERT_TRUE(writePointMemory(path.c_str(), memory).done);
  PointMemory back;
  ASSERT_TRUE(readPointMemory(path.c_str(), back).done);
  EXPECT_EQ(back.text(), memory.text());
  std::remove(path.c_str());
}

}  // namespace
}  // namespace nw
