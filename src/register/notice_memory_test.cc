/*
 * Checks the memory of notices without a real letter behind it: keys come from letterKey or are
 * plain numbers, go in through remember and are asked for through has. Text and files are then
 * carried into a second NoticeMemory, so that what is found there can only have come through the
 * reading.
 */
#include "register/notice_memory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace nw {
namespace {

TEST(NoticeMemory, OneNoticeALetterAndCauseUntilForgotten) {
  uint64_t letter = letterKey("2:345/67.5", "2:345/67.5 0badf00d", "31 Dec 26  10:00:00");
  uint64_t other = letterKey("2:345/67.5", "2:345/67.5 0badf00e", "31 Dec 26  10:00:00");
  EXPECT_NE(letter, other);
  // No two splits of the same bytes are one letter.
  EXPECT_NE(letterKey("a", "bc", ""), letterKey("ab", "c", ""));
  NoticeMemory memory;
  EXPECT_FALSE(memory.has(letter, "trouble"));
  memory.remember(letter, "trouble");
  EXPECT_TRUE(memory.has(letter, "trouble"));
  EXPECT_FALSE(memory.has(letter, "other-cause"));
  EXPECT_FALSE(memory.has(other, "trouble"));
  std::string text = memory.text();
  NoticeMemory back;
  back.readText(text.data(), text.size());
  EXPECT_TRUE(back.has(letter, "trouble"));
  EXPECT_TRUE(back.forget(letter));
  EXPECT_FALSE(back.has(letter, "trouble"));
  EXPECT_FALSE(back.forget(letter));
}

TEST(NoticeMemory, KeepsTheNewestAndPassesOverWhatItCannotRead) {
  NoticeMemory memory;
  // Letters 0 to 260 make 261 notices for 256 places, so the five oldest, 0 to 4, have gone and 5
  // is the oldest one left.
  for (uint64_t i = 0; i < NoticeMemory::kMostNotices + 5; ++i)
    memory.remember(i, "trouble");
  EXPECT_FALSE(memory.has(4, "trouble"));
  EXPECT_TRUE(memory.has(5, "trouble"));
  // One line is whole; the others fail on a digit that is not hexadecimal, a cause with a capital,
  // and a missing cause.
  const char text[] =
      "nodeward notices 1\n00000000000000ff trouble\nzz00000000000000 trouble\n"
      "0000000000000001 Bad\n0000000000000002\n";
  NoticeMemory back;
  back.readText(text, sizeof text - 1);
  EXPECT_EQ(back.text(), "nodeward notices 1\n00000000000000ff trouble\n");
  const char foreign[] = "something\n00000000000000ff trouble\n";
  // The same object still holds a notice here, so this also shows that reading replaces what was
  // held.
  back.readText(foreign, sizeof foreign - 1);
  EXPECT_EQ(back.text(), "nodeward notices 1\n");
}

TEST(NoticeMemory, FileReadsBack) {
  std::string path = ::testing::TempDir() + "notice_memory_test.ntc";
  // A file left by an earlier run would hide the ENOENT expected below.
  std::remove(path.c_str());
  NoticeMemory memory;
  Outcome read = readNoticeMemory(path.c_str(), memory);
  EXPECT_EQ(read.error, ENOENT);
  memory.remember(42, "trouble");
  ASSERT_TRUE(writeNoticeMemory(path.c_str(), memory).done);
  NoticeMemory back;
  ASSERT_TRUE(readNoticeMemory(path.c_str(), back).done);
  EXPECT_TRUE(back.has(42, "trouble"));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace nw
