/*
 * Follows a reported line to its three destinations: captured standard output, a log callback that
 * stores what it gets, and a recording tone device. The fixture installs the device before each
 * test and clears the stored lines; each test sets the log itself, since some behaviour depends on
 * there being none.
 */
#include "base/report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "testing/tone_testing.h"

namespace nw {
namespace {

// At namespace scope because ReportLog is a plain function pointer, which carries no state for
// keepLine to write to.
std::vector<std::string> logged;

void keepLine(char mark, const char* line) {
  logged.push_back(std::string(1, mark) + line);
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logged.clear();
    setToneDeviceForTesting(&tones);
  }
  // Both settings outlive a test, so they are undone here even when an assertion has failed.
  void TearDown() override {
    setReportLog(nullptr);
    setToneDeviceForTesting(nullptr);
  }
  RecordingTone tones;
};

TEST_F(ReportTest, FailurePrintsTheLineThenSoundsTheSignal) {
  ::testing::internal::CaptureStdout();
  reportFailure("Invalid point %s\n", "12x");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Invalid point 12x\n");
  EXPECT_EQ(tones.signals(), 1);
  EXPECT_TRUE(logged.empty());
}

TEST_F(ReportTest, TheLogReceivesFailuresAndNotes) {
  // Without a log the note is dropped, not queued: it must be missing from the lines compared
  // below.
  reportNote('-', "not kept: no log %d\n", 1);
  EXPECT_EQ(setReportLog(keepLine), nullptr);
  ::testing::internal::CaptureStdout();
  reportFailure("Point %d defined twice!\n", 7);
  reportNote('+', "answered %s\n", "1.msg");
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "Point 7 defined twice!\n");
  EXPECT_EQ(logged, (std::vector<std::string>{"!Point 7 defined twice!\n", "+answered 1.msg\n"}));
  EXPECT_EQ(tones.signals(), 1);
  EXPECT_EQ(setReportLog(nullptr), keepLine);
}

TEST_F(ReportTest, TheLogGetsTheSystemsReasonOrItsOwnLine) {
  setReportLog(keepLine);
  ::testing::internal::CaptureStdout();
  reportSystemFailure(ENOENT, "Can not open \"PL\" file %s\n", "pl.txt");
  reportSystemFailure(0, "Can not read DAT file %s\n", "x.dat");
  // The password may appear in the printed line but not in the logged one.
  reportFailureLoggedAs("Too long password for point 7\n", "Too long password %s for point %d\n",
                        "abcdefghij", 7);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Can not open \"PL\" file pl.txt\nCan not read DAT file x.dat\n"
            "Too long password abcdefghij for point 7\n");
  EXPECT_EQ(logged,
            (std::vector<std::string>{
                "!Can not open \"PL\" file pl.txt: " + std::string(std::strerror(ENOENT)) + "\n",
                "!Can not read DAT file x.dat\n", "!Too long password for point 7\n"}));
  EXPECT_EQ(tones.signals(), 3);
}

}  // namespace
}  // namespace nw
