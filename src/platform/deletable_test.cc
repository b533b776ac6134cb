#include "platform/deletable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "testing/msg_test_files.h"

namespace nw {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;
using testing::writeFile;

TEST(DeletableTest, AskingDeletesNothing) {
  TempDir dir;
  std::string path = dir.file("2.msg");
  writeFile(path, "letter");
  EXPECT_TRUE(canDeleteFile(path.c_str()));
  EXPECT_TRUE(fs::exists(path));
  errno = 0;
  EXPECT_FALSE(canDeleteFile(dir.file("missing.msg").c_str()));
  EXPECT_EQ(errno, ENOENT);
}

TEST(DeletableTest, AReadOnlyFile) {
  // POSIX deletes a read-only file from a directory it may write; Windows
  // never deletes a file with the read-only attribute.
  TempDir dir;
  std::string path = dir.file("2.msg");
  writeFile(path, "letter");
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  errno = 0;
  bool deletable = canDeleteFile(path.c_str());
#ifdef _WIN32
  EXPECT_FALSE(deletable);
  EXPECT_EQ(errno, EACCES);
#else
  EXPECT_TRUE(deletable);
#endif
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace nw
