#include "driver/command_start.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/commands.h"
#include "platform/paths.h"
#include "testing/register_testing.h"

namespace nw {
namespace {

class CommandStartTest : public RegisterTest {};

// A program path whose directory is longer than a name of the build can hold
// gives the open failure of the first file the command would open for the
// whole name (the configuration's, or the lock file's for a command that takes
// the lock), not a reading of a shorter name that would be another file.
TEST_F(CommandStartTest, ADirectoryBeyondTheLimitIsNotOpened) {
  std::string self = "/" + std::string(300, 'd') + "/nodeward";
  struct Case {
    const char* command;
    std::string said;
  } cases[] = {
      {"status", "Can not open config " + self + "." + kCfgExt + "\n"},
      {"send", "Can not open lock file " + self + "." + kLockExt + "\n"},
  };
  int signals = 0;
  for (const Case& c : cases) {
    RunState run(self);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(startCommand(run, *findCommand(c.command), nullptr)) << c.command;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.said);
    EXPECT_EQ(tones.signals(), ++signals);
    EXPECT_FALSE(run.dataRead.done);
  }
}

}  // namespace
}  // namespace nw
