/*
 * Pins the Windows path rules, mostly with fixed strings. Where the result depends on the machine,
 * the test asks for the working directory itself or checks only the shape of the program's path.
 */
#include "platform/paths.h"

#include <direct.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/self_path.h"

namespace nw {
namespace {

TEST(PathsWin32, DirectoryRule) {
  struct Case {
    const char* dir;
    const char* want;
  } cases[] = {
      {"C:\\NETMAIL", "C:\\NETMAIL\\"},
      {"C:\\NETMAIL\\", "C:\\NETMAIL\\"},
      {"C:", "C:"},  // the current directory of drive C
      {"", "\\"},    // the root of the current drive
      {nullptr, "\\"},
      {"NETMAIL", "NETMAIL\\"},
      {"C:/NETMAIL/", "C:/NETMAIL/\\"},  // only ':' and '\' count
  };
  for (const Case& c : cases)
    EXPECT_EQ(withDirSeparator(c.dir), c.want) << (c.dir ? c.dir : "null");
}

TEST(PathsWin32, Extensions) {
  EXPECT_STREQ(kCfgExt, "CFG");
  EXPECT_STREQ(kDatExt, "DAT");
}

TEST(PathsWin32, AbsolutePath) {
  EXPECT_EQ(absolutePath("C:\\FIDO\\X.MSG"), "C:\\FIDO\\X.MSG");
  // A letter and a colon are enough to count as absolute, so this drive-relative name stays
  // unchanged.
  EXPECT_EQ(absolutePath("c:X.MSG"), "c:X.MSG");
  EXPECT_EQ(absolutePath("\\FIDO\\X.MSG"), "\\FIDO\\X.MSG");
  EXPECT_EQ(absolutePath(nullptr), "");

  char* cwd = _getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  std::string dir(cwd);
  std::free(cwd);
  // Only a drive root such as "C:\" ends in a backslash already; adding another would spoil the
  // expected path.
  if (dir.back() != '\\') dir += '\\';
  EXPECT_EQ(absolutePath("17.MSG"), dir + "17.MSG");
}

TEST(PathsWin32, ProgramPathIsTheFullPathOfTheExecutable) {
  std::string path = programPath("not-the-program");
  // Stops a short path here, before the indexing and the substr below rely on its length.
  ASSERT_GT(path.size(), 4u);
  EXPECT_EQ(path[1], ':') << path;
  EXPECT_EQ(path[2], '\\') << path;
  std::string tail = path.substr(path.size() - 4);
  EXPECT_TRUE(tail == ".exe" || tail == ".EXE") << path;
}

}  // namespace
}  // namespace nw
