#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/append_file.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace nw {
namespace {

// What stands where a file should be: each is refused at once, in every
// mode, without waiting for a writer or a reader, and none is read.
class SpecialFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/nodeward-special-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fifo_ = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
  }
  void TearDown() override {
    unlink(fifo_.c_str());
    rmdir(dir_.c_str());
  }

  std::string dir_;
  std::string fifo_;
};

TEST_F(SpecialFilesTest, OpeningNeverWaitsAndRefusesWhatIsNoFile) {
  for (const char* path : {fifo_.c_str(), "/dev/zero", "/dev/urandom"}) {
    for (const char* mode : {"rb", "rt", "r+b", "wb", "wt", "ab"}) {
      CalendarTime before = calendarNow();
      errno = 0;
      FILE* stream = openStream(path, mode);
      EXPECT_EQ(stream, nullptr) << path << " " << mode;
      if (stream) std::fclose(stream);
      EXPECT_EQ(errno, kNotRegularFile) << path << " " << mode;
      CalendarTime after = calendarNow();
      EXPECT_LT(after.seconds - before.seconds, 2) << path << " " << mode;
    }
    AppendFile log;
    errno = 0;
    EXPECT_FALSE(log.open(path)) << path;
    EXPECT_EQ(errno, kNotRegularFile) << path;
    errno = 0;
    EXPECT_TRUE(isSpecialFile(path));
    EXPECT_EQ(errno, kNotRegularFile);
  }
}

// A regular file is read and written as ever: the stream waits for its
// reads and writes, never finding them refused for want of data.
TEST_F(SpecialFilesTest, ARegularFileIsOpenedBlocking) {
  std::string name = dir_ + "/file";
  FILE* written = openStream(name.c_str(), "wb");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(fcntl(fileno(written), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(std::fputs("text", written), 1);
  EXPECT_EQ(std::fclose(written), 0);
  FILE* read = openStream(name.c_str(), "r+b");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(fcntl(fileno(read), F_GETFL) & O_NONBLOCK, 0);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, read), 4u);
  EXPECT_STREQ(text, "text");
  std::fclose(read);
  unlink(name.c_str());
}

}  // namespace
}  // namespace nw
