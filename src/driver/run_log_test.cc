#include "driver/run_log.h"

#include <gtest/gtest.h>

#include <string>

#include "base/report.h"
#include "platform/process.h"
#include "testing/register_testing.h"

namespace nw {
namespace {

class RunLogTest : public RegisterTest {
 protected:
  // Some tests leave the log open and one has already ended it, so endRunLog must bear being
  // called with nothing left to end.
  void TearDown() override {
    endRunLog();
    RegisterTest::TearDown();
  }

  // The head of every line this process writes on the test date.
  static std::string head(char mark) {
    // The process id differs from run to run, so it is asked for here; "send" matches only tests
    // that pass that command to beginRunLog.
    return std::string(1, mark) + " 01 Mar 12:00:00 nodeward[" + std::to_string(processId()) +
           "] send: ";
  }
};

TEST_F(RunLogTest, LineForm) {
  struct Case {
    char mark;
    LocalDateTime when;
    const char* program;
    const char* text;
    const char* line;
  } cases[] = {
      {'+',
       {2026, 12, 25, 2, 30, 1},
       "nw",
       "accepted\n",
       "+ 25 Dec 02:30:01 nw[42] check: accepted\n"},
      {' ', {2026, 1, 5, 23, 0, 9}, "nw", "detail", "  05 Jan 23:00:09 nw[42] check: detail\n"},
      // Nothing that a letter carries can start a line of its own, nor
      // reach a terminal that shows the log as a control.
      {'!',
       {2026, 6, 1, 0, 0, 0},
       "nw",
       "a\nb\r\x01\x7f\xe4\x9b\xc2\x85\n",
       "! 01 Jun 00:00:00 nw[42] check: a?b???\xe4??\n"},
      // Nor can the name the program was started by; it keeps 40 bytes.
      {'+',
       {2026, 6, 1, 0, 0, 0},
       "nw\n! 01 Jun 00:00:00 x",
       "done",
       "+ 01 Jun 00:00:00 nw?! 01 Jun 00:00:00 x[42] check: done\n"},
      {'+',
       {2026, 6, 1, 0, 0, 0},
       "nodeward-with-a-name-of-fifty-bytes-in-all-of-it",
       "done",
       "+ 01 Jun 00:00:00 nodeward-with-a-name-of-fifty-bytes-in-a[42] check: done\n"},
  };
  // In the control case CR, 0x01 and 0x7F give one "?" each, 0xE4 stays, 0x9B gives "?", and the
  // pair 0xC2 0x85 gives a single "?". Text with or without a final line feed ends in exactly one.
  for (const Case& c : cases)
    EXPECT_EQ(formatLogLine(c.mark, c.when, c.program, 42, "check", c.text), c.line) << c.text;
}

TEST_F(RunLogTest, ALineOfDecodedTextKeepsItsUtf8Characters) {
  LocalDateTime when{2026, 12, 25, 2, 30, 1};
  // "Иван" holds 0x98 as a later byte of its first letter; C1 controls,
  // raw or in UTF-8, and the other controls are '?' all the same.
  EXPECT_EQ(formatLogLine(' ', when, "nw", 42, "check",
                          "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd \xc2\x85\x9b\x1b\n", true),
            "  25 Dec 02:30:01 nw[42] check: \xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd ???\n");
  // Without, the rule of bytes: the later byte is a control.
  EXPECT_EQ(formatLogLine(' ', when, "nw", 42, "check", "\xd0\x98", false),
            "  25 Dec 02:30:01 nw[42] check: \xd0?\n");
}

TEST_F(RunLogTest, ProgramName) {
  EXPECT_EQ(logProgramName("/usr/bin/nodeward"), "nodeward");
  EXPECT_EQ(logProgramName("C:\\FIDO\\NODEWARD.EXE"), "NODEWARD");
  EXPECT_EQ(logProgramName("node2"), "node2");
  // Only the last path part counts, so the dot in "node.2" has no effect, and ".cfg" stays where
  // ".EXE" went.
  EXPECT_EQ(logProgramName("/srv/node.2/rk.cfg"), "rk.cfg");
}

TEST_F(RunLogTest, HeldLinesComeFirstAndAreAppended) {
  std::string path = scratchPath(".log");
  writeFile(path, "+ an earlier run\n");
  beginRunLog("nodeward", "send");
  ::testing::internal::CaptureStdout();
  // A failure goes to standard output at once and is also held for the log; a note goes to the log
  // alone.
  reportFailure("Invalid string %s\n", "Foo");
  openRunLog(path.c_str());
  reportNote(kLogDone, "segment unchanged: no resend\n");
  endRunLog();
  reportNote(kLogDone, "after the end\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Invalid string Foo\n");
  EXPECT_EQ(readFile(path), "+ an earlier run\n" + head('!') + "Invalid string Foo\n" + head('+') +
                                "segment unchanged: no resend\n");
}

TEST_F(RunLogTest, WithoutAPathNothingIsKept) {
  beginRunLog("nodeward", "send");
  reportNote(kLogDone, "held\n");
  openRunLog("");
  EXPECT_EQ(setReportLog(nullptr), nullptr);
}

TEST_F(RunLogTest, ALogThatCannotBeOpenedCostsOneLineAndNoSignal) {
  std::string path = scratchPath("/missing/x.log");
  beginRunLog("nodeward", "send");
  reportNote(kLogDone, "held\n");
  ::testing::internal::CaptureStdout();
  openRunLog(path.c_str());
  reportNote(kLogDone, "not kept\n");
  reportFailure("Can not read DAT file %s\n", "x.dat");
  EXPECT_EQ(
      ::testing::internal::GetCapturedStdout(),
      "Can not open log " + path + ": No such file or directory\nCan not read DAT file x.dat\n");
  // The signal is the one from reportFailure: the line about the log itself gives none.
  EXPECT_EQ(tones.signals(), 1);
}

TEST_F(RunLogTest, NumbersGoSixteenToALine) {
  std::string path = scratchPath(".log");
  beginRunLog("nodeward", "send");
  openRunLog(path.c_str());
  // Seventeen is one more than a line takes, so the last number needs a second line with its own
  // head.
  std::vector<int> numbers;
  for (int n = 1; n <= 17; ++n)
    numbers.push_back(n);
  notePointNumbers("listed points", numbers);
  notePointNumbers("left out points", {});
  // Read while the log is still open, so each line must already be in the file; the empty list has
  // left no line.
  EXPECT_EQ(readFile(path),
            head(' ') + "listed points: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16\n" +
                head(' ') + "listed points: 17\n");
}

}  // namespace
}  // namespace nw
