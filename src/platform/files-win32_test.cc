#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tone.h"

namespace nw {
namespace {

namespace fs = std::filesystem;

// Hidden and system files stay out of the message listing, as the DOS search
// for archive files leaves them out; read-only files are listed.
TEST(FilesWin32, ListingSkipsHiddenAndSystemFiles) {
  CalendarTime now = calendarNow();
  fs::path dir = fs::temp_directory_path() / ("nodeward-attrs-" + std::to_string(now.microseconds));
  ASSERT_TRUE(fs::create_directory(dir));
  struct {
    const char* name;
    DWORD attributes;
  } files[] = {{"1.msg", FILE_ATTRIBUTE_NORMAL},
               {"2.msg", FILE_ATTRIBUTE_READONLY},
               {"3.msg", FILE_ATTRIBUTE_HIDDEN},
               {"4.msg", FILE_ATTRIBUTE_SYSTEM}};
  for (const auto& f : files) {
    std::string path = (dir / f.name).string();
    std::fclose(std::fopen(path.c_str(), "wb"));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), f.attributes)) << path;
  }

  std::string names;
  EXPECT_TRUE(listMsgFiles(
      withDirSeparator(dir.string().c_str()),
      [](const char* name, void* context) {
        *static_cast<std::string*>(context) += std::string(name) + " ";
      },
      &names));
  // The order of the listing is the file system's.
  EXPECT_TRUE(names == "1.msg 2.msg " || names == "2.msg 1.msg ") << names;
  EXPECT_TRUE(isReadOnlyFile((dir / "2.msg").string().c_str()));
  EXPECT_FALSE(isReadOnlyFile((dir / "1.msg").string().c_str()));
  EXPECT_FALSE(isReadOnlyFile((dir / "absent.msg").string().c_str()));

  for (const auto& f : files)
    SetFileAttributesA((dir / f.name).string().c_str(), FILE_ATTRIBUTE_NORMAL);
  fs::remove_all(dir);
}

// The signal keeps its length even where Beep returns at once.
TEST(ToneWin32, ToneAndSilenceLastTheirTime) {
  ToneDevice& device = systemToneDevice();
  auto started = std::chrono::steady_clock::now();
  device.tone(900, 150);
  auto afterTone = std::chrono::steady_clock::now();
  device.silence(60);
  auto afterSilence = std::chrono::steady_clock::now();
  EXPECT_GE(afterTone - started, std::chrono::milliseconds(150));
  EXPECT_GE(afterSilence - afterTone, std::chrono::milliseconds(60));
}

}  // namespace
}  // namespace nw
