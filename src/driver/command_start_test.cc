#include "driver/command_start.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"
#include "testing/register_testing.h"

namespace nw {
namespace {

class CommandStartTest : public RegisterTest {};

// A program path whose directory is longer than a name of the build can hold
// gives the configuration's open failure for the whole name, not a reading of
// a shorter name that would be another file.
TEST_F(CommandStartTest, ADirectoryBeyondTheLimitIsNotOpened) {
  std::string self = "/" + std::string(300, 'd') + "/nodeward";
  DosStr dataName;
  Outcome dataRead;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(startCommand(self.c_str(), node, dataName, &dataRead));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Can not open config " + self + "." + kCfgExt + "\n");
  EXPECT_EQ(tones.signals(), 1);
  EXPECT_FALSE(dataRead.done);
}

}  // namespace
}  // namespace nw
