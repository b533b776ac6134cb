/*
 * Runs AppendFile on real files in a temporary directory made for each test, checking where
 * appended bytes land and which errno a failure leaves.
 */
#include "platform/append_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/clock.h"

namespace nw {
namespace {

namespace fs = std::filesystem;

class AppendFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CalendarTime now = calendarNow();
    // The clock's seconds and microseconds go into the name, so tests started at different moments
    // get separate directories.
    dir_ = fs::temp_directory_path() / ("nodeward-append-" + std::to_string(now.seconds) + "-" +
                                        std::to_string(now.microseconds));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // With an error_code, a removal that fails is reported there and does not throw out of the
    // teardown.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  fs::path dir_;
};

TEST_F(AppendFileTest, CreatesThenAppendsAtTheEnd) {
  fs::path path = dir_ / "x.log";
  {
    AppendFile file;
    ASSERT_TRUE(file.open(path.string().c_str()));
    EXPECT_TRUE(file.append("one\n", 4));
  }
  // Another opening, as by the next run, writes behind what is there, also
  // when that was made longer meanwhile.
  AppendFile later;
  ASSERT_TRUE(later.open(path.string().c_str()));
  // The unnamed stream is flushed and closed at the end of this statement, so its bytes are in the
  // file before the next append.
  std::ofstream(path, std::ios::binary | std::ios::app) << "other\n";
  EXPECT_TRUE(later.append("two\n", 4));
  later.close();
  EXPECT_FALSE(later.isOpen());
  EXPECT_EQ(read(path), "one\nother\ntwo\n");
}

TEST_F(AppendFileTest, FailuresGiveTheSystemsReason) {
  AppendFile file;
  // Cleared first, so that a value left by an earlier call cannot satisfy the check.
  errno = 0;
  EXPECT_FALSE(file.open((dir_ / "missing" / "x.log").string().c_str()));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(file.isOpen());
  errno = 0;
  EXPECT_FALSE(file.append("x\n", 2));
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace nw
