/*
 * Writes message files into a temporary directory, runs showMessage on them and compares the text
 * and the result with what is expected. One test stores its message through NetmailWriter, under a
 * fixed clock so that the date line is known; the others put the file together from raw bytes,
 * with header() where a full header is needed. show() carries the output from a temporary stream
 * into a string. putSafeText is tested apart from the fixture, since it needs no message file.
 */
#include "driver/msg_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "netmail/msg_header.h"
#include "netmail/msg_writer.h"
#include "netmail/netmail_message.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "testing/msg_test_files.h"

namespace nw {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The written message's date line comes from this time: "22 Dec 26  09:05:30".
LocalDateTime fixedLocal() {
  return {2026, 12, 22, 9, 5, 30};
}
CalendarTime fixedCalendar() {
  return {1766394330, 0};
}

// What showMessage writes, and its result.
struct Shown {
  int result;
  std::string out;
};

// Leaves showMessage its default character sets: no fallback, and a UTF-8 terminal. A message that
// names no set therefore has its high bytes shown as \xNN in these tests.
Shown show(const std::string& path) {
  FILE* out = std::tmpfile();
  Shown shown{showMessage(path.c_str(), out), std::string()};
  // The stream was just written to; C requires a repositioning before it may be read.
  std::rewind(out);
  // c is an int so that a byte 0xFF in the output is not taken for EOF.
  for (int c; (c = std::getc(out)) != EOF;)
    shown.out += static_cast<char>(c);
  std::fclose(out);
  return shown;
}

// A header as another program may leave it: the texts as given (cut or
// padded to their widths), the numbers zero but for the nets, nodes and the
// attribute word.
std::string header(const std::string& from, const std::string& to, const std::string& subject,
                   const std::string& date, uint16_t attribute) {
  // The widths add up to 36 + 36 + 72 + 20 = 164 bytes, and the 26 bytes of numbers make 190, the
  // least that showMessage accepts. A text as long as its field gets no padding and so no closing
  // NUL, which the case "name without NUL" relies on.
  std::string h;
  h += from.substr(0, 36) + std::string(36 - std::min<size_t>(36, from.size()), '\0');
  h += to.substr(0, 36) + std::string(36 - std::min<size_t>(36, to.size()), '\0');
  h += subject.substr(0, 72) + std::string(72 - std::min<size_t>(72, subject.size()), '\0');
  h += date.substr(0, 20) + std::string(20 - std::min<size_t>(20, date.size()), '\0');
  // Each number takes two bytes, low byte first: 0x59 and 0x01 give 0x0159, which is 345. The
  // attribute word is split in the same way, so 0x0100 becomes the bytes 0x00 and 0x01.
  std::string numbers(26, '\0');
  numbers[2] = 67;    // destNode
  numbers[4] = 1;     // origNode
  numbers[8] = 0x59;  // origNet 345
  numbers[9] = 0x01;
  numbers[10] = 0x59;  // destNet 345
  numbers[11] = 0x01;
  numbers[22] = static_cast<char>(attribute & 0xff);
  numbers[23] = static_cast<char>(attribute >> 8);
  return h + numbers;
}

class MsgViewTest : public ::testing::Test {
 protected:
  void SetUp() override { setClockForTesting(fixedLocal, fixedCalendar); }
  void TearDown() override { setClockForTesting(nullptr, nullptr); }
  // gtest makes a new fixture object for each test, so each test has a TempDir of its own and a
  // name such as 2.msg can be used again.
  TempDir dir;
};

TEST_F(MsgViewTest, ShowsEveryFieldOfAWrittenMessage) {
  const FtnAddress point{2, 345, 67, 1};
  const FtnAddress coordinator{1, 345, 1, 0};
  NetmailMessage message;
  setMsgText(message.toName, "Ola Nordmann");
  setMsgText(message.fromName, "Roll Keeper");
  message.toAddress = point;
  message.fromAddress = coordinator;
  setMsgText(message.subject, "MOONRISE");
  setMsgText(message.replyId, "2:345/67.1 6764c1e0");
  // The sum is 0x8191, with five bits set: 0x0001, 0x0010, 0x0080, 0x0100 and 0x8000. The expected
  // line names them in that order, from the lowest bit up.
  message.attribute = 0x191 | 0x8000;
  message.flags = 0x8001;
  message.cost = 7;
  setMsgText(message.pid, "RollKeeper");
  message.hasPid = true;
  // The 39 bytes of the expected size include the three CRs. The second CR directly follows the
  // first and gives the empty line, which is shown without the indent of two spaces.
  message.body = "Your letter is accepted.\r\rBell\x07 and \xe6.\r";
  std::string path;
  // The writer chooses the file name and hands it back in path. The test must stop here on
  // failure, as all that follows reads that file.
  ASSERT_TRUE(NetmailWriter().write(dir.dir().c_str(), message, openStream, path).done);
  std::string file = readFile(path);
  // The MSGID serial is taken from the stored file instead of being spelled out in the test.
  // "MSGID: 1:345/1 " is 15 characters long, so the 8 characters of the serial begin right after
  // it.
  size_t serialAt = file.find("MSGID: 1:345/1 ") + 15;
  std::string serial = file.substr(serialAt, 8);

  Shown shown = show(path);
  EXPECT_EQ(shown.result, 0);
  EXPECT_EQ(shown.out, "=== " + std::string(path) +
                           "\n"
                           "From:       Roll Keeper, 1:345/1\n"
                           "To:         Ola Nordmann, 2:345/67.1\n"
                           "Subject:    MOONRISE\n"
                           "Date:       22 Dec 26  09:05:30\n"
                           "Attributes: Private FileAttached KillSent Local FileUpdateRequest "
                           "(0x8191)\n"
                           "Flags:      DIR LET (0x8001)\n"
                           "Header:     times read 0, cost 7, reply to 0, next reply 0\n"
                           "Kludges:    ^ATOPT 1\n"
                           "            ^AINTL 2:345/67 1:345/1\n"
                           "            ^AFLAGS DIR LET\n"
                           "            ^AMSGID: 1:345/1 " +
                           serial +
                           "\n"
                           "            ^AREPLY: 2:345/67.1 6764c1e0\n"
                           "            ^APID: RollKeeper\n"
                           "Body:       39 bytes\n"
                           "  Your letter is accepted.\n"
                           "\n"
                           "  Bell^G and \\xE6.\n");
}

TEST_F(MsgViewTest, ShowsTheWholeOfALongTextAndWhatTheReaderMakesOfIt) {
  // A body far past the reader's window, a kludge line after it, a FLAGS
  // line that adds attribute names, no INTL line, and no NUL at the end.
  std::string body;
  // The lines come to 7090 bytes: 21 for each of the 300, and 790 for the digits of their numbers.
  for (int i = 0; i < 300; ++i)
    body += "line " + std::to_string(i) + " of the segment\r";
  // "\x01" stands as a literal of its own because the F of FLAGS is a hex digit and would be read
  // as part of the escape. The V of Via is none, so that literal needs no split.
  writeFile(dir.file("5.msg"), header("SysOp", "Roll Keeper", "Pointlist", "", 0x0100) +
                                   "\x01"
                                   "FLAGS IMM HLD CRA\r" +
                                   body + "\x01Via 2:345/67\r" + "last line");
  Shown shown = show(dir.file("5.msg"));
  EXPECT_EQ(shown.result, 0);
  // Without INTL the net and node still come from the header, and only the zone is shown as "?".
  // The attribute word stays 0x0100: what the FLAGS line adds is listed apart from it, so a reader
  // can tell the stored bits from the derived ones.
  EXPECT_NE(shown.out.find("From:       SysOp, ?:345/1 (no INTL line: zone unknown)\n"
                           "To:         Roll Keeper, ?:345/67 (no INTL line: zone unknown)\n"
                           "Subject:    Pointlist\n"
                           "Date:       \n"
                           "Attributes: Local (0x0100)\n"
                           "Flags:      IMM (0x0002); the FLAGS line adds Crash Hold\n"),
            std::string::npos)
      << shown.out;
  // The Via line, though stored after the body, is listed with the kludges. The size counts
  // neither kludge line, only the body and the 9 bytes of "last line".
  EXPECT_NE(shown.out.find("Kludges:    ^AFLAGS IMM HLD CRA\n"
                           "            ^AVia 2:345/67\n"
                           "Body:       " +
                           std::to_string(body.size() + 9) + " bytes\n  line 0 of the segment\n"),
            std::string::npos)
      << shown.out;
  // Text that runs to the end of the file without a NUL earns a remark but is no fault: the result
  // above is still 0.
  EXPECT_NE(shown.out.find("  line 299 of the segment\n  last line\n"
                           "            (the text is not ended by a NUL)\n"),
            std::string::npos)
      << shown.out;
}

TEST_F(MsgViewTest, AnEmptyTextAndBytesAfterTheNul) {
  std::string h = header("A", "B", "C", "01 Jan 00  00:00:00", 0);
  // The file is the 190 header bytes alone. With no text at all, the remark about a missing NUL
  // must not appear.
  writeFile(dir.file("2.msg"), h);
  Shown bare = show(dir.file("2.msg"));
  EXPECT_EQ(bare.result, 0);
  EXPECT_NE(bare.out.find("Kludges:    none\nBody:       empty\n"), std::string::npos) << bare.out;
  EXPECT_EQ(bare.out.find("NUL"), std::string::npos) << bare.out;

  // The NUL is added as a std::string of length 1, since a "\0" literal would be appended as an
  // empty text. The 4 bytes of "tail" behind it are counted but not shown as body.
  writeFile(dir.file("3.msg"), h + "\x01PID: x\r" + std::string(1, '\0') + "tail");
  Shown padded = show(dir.file("3.msg"));
  EXPECT_EQ(padded.result, 0);
  EXPECT_NE(padded.out.find("Body:       empty\n            (4 bytes after the text's NUL)\n"),
            std::string::npos)
      << padded.out;
}

TEST_F(MsgViewTest, ACrLfPairInTheBodyEndsOneLine) {
  // The copy of a segment file carries the file's CR LF line ends; a lone LF
  // is still shown as a control byte.
  std::string h = header("A", "B", "C", "01 Jan 00  00:00:00", 0);
  // The 28 bytes are 15 for the first line, 9 for the second and 4 for "x\ny\r". The LF of a CR LF
  // pair is thus counted although it is not shown, and the closing NUL is not counted.
  writeFile(dir.file("2.msg"), h + "Boss,2:345/67\r\nPoint,1\r\nx\ny\r" + std::string(1, '\0'));
  Shown shown = show(dir.file("2.msg"));
  EXPECT_EQ(shown.result, 0);
  EXPECT_NE(shown.out.find("Body:       28 bytes\n  Boss,2:345/67\n  Point,1\n  x^Jy\n"),
            std::string::npos)
      << shown.out;
}

TEST_F(MsgViewTest, ALongLineIsDecodedWholeAcrossThePiecesItIsReadIn) {
  // "a" and 3000 times "Ж": the pieces of 4096 bytes end within a character.
  std::string line = "a";
  for (int i = 0; i < 3000; ++i)
    line += "\xd0\x96";
  std::string h = header("A", "B", "C", "01 Jan 00  00:00:00", 0) +
                  "\x01"
                  "CHRS: UTF-8 4\r";
  writeFile(dir.file("2.msg"), h + line + "\r" + std::string(1, '\0'));
  Shown shown = show(dir.file("2.msg"));
  EXPECT_EQ(shown.result, 0);
  EXPECT_NE(shown.out.find("Charset:    UTF-8, named by CHRS: UTF-8 4\n"), std::string::npos)
      << shown.out;
  // The terminal's set is UTF-8 as well, so the decoded line must come out with the very same
  // bytes and without a break.
  EXPECT_NE(shown.out.find("\n  " + line + "\n"), std::string::npos);
  // One invalid byte far past the reader's window gives the set the lie.
  writeFile(dir.file("3.msg"), h + line + "\xff\r" + std::string(1, '\0'));
  // The byte 0xFF occurs nowhere in valid UTF-8. It stands at the end of the line, so the whole
  // text has to be checked before the Charset line can be written.
  Shown lying = show(dir.file("3.msg"));
  EXPECT_EQ(lying.result, 0);
  EXPECT_NE(lying.out.find("Charset:    UTF-8, named by CHRS: UTF-8 4, but the text is not valid "
                           "UTF-8; bytes from 0x80 up shown as \\xNN\n"),
            std::string::npos)
      << lying.out.substr(0, 600);
  // Once the set is rejected, the valid characters ahead of the bad byte are shown as \xNN too:
  // the decision holds for the whole text, not from the bad byte on.
  EXPECT_NE(lying.out.find("\n  a\\xD0\\x96\\xD0"), std::string::npos);
}

TEST_F(MsgViewTest, FilesThatAreNoMessagesGiveALineAndResultOne) {
  // Exactly the width of the from-name field, so that header() has no room left for a NUL.
  const std::string unterminated(36, 'N');
  struct Case {
    const char* name;
    std::string bytes;  // the file, or none for a missing file
    bool missing;
    // In the garbage case all four field faults are expected on one line, in the order of the
    // fields. The byte 0xA7 is not a control byte in the sense of this check, so only the missing
    // NULs are named.
    const char* expected;  // a text of the output
  } cases[] = {
      {"missing", "", true, "Can not open message file "},
      {"empty", "", false, "holds 0 bytes, fewer than the 190 of a message header\n"},
      {"189 bytes", std::string(189, 'x'), false, "holds 189 bytes, fewer than the 190"},
      {"name without NUL", header(unterminated, "B", "C", "D", 0) + "text", false,
       "the from-name field holds no closing NUL\n"},
      {"control bytes", header("A", "B\x1b[2J", "C", "D", 0), false,
       "the to-name field holds control bytes\n"},
      {"garbage", std::string(400, '\xa7'), false,
       ": the from-name field holds no closing NUL; the to-name field holds no closing NUL; the "
       "subject field holds no closing NUL; the date field holds no closing NUL\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("x.msg");
    // The cases share one file name, and the missing case needs it gone. On the first pass there
    // is nothing to remove, and the failure is ignored.
    std::remove(path.c_str());
    if (!c.missing) writeFile(path, c.bytes);
    Shown shown = show(path);
    EXPECT_EQ(shown.result, 1);
    EXPECT_NE(shown.out.find(c.expected), std::string::npos) << shown.out;
    // A terminal is never handed a control byte of the file.
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos);
  }
}

TEST(PutSafeText, ControlAndHighBytesAreShownAsText) {
  // The length of 3 covers 'a', 0x01 and 'z'. The NUL inside makes sure that putSafeText goes by
  // the length it is given and does not stop at a NUL.
  const std::string all = std::string("a\x01z", 3) + std::string(1, '\0') + "\x1f\x7f\x80\xff~";
  FILE* out = std::tmpfile();
  putSafeText(out, all.data(), all.size());
  std::rewind(out);
  char got[64] = {};
  size_t n = std::fread(got, 1, sizeof got - 1, out);
  std::fclose(out);
  // The caret letter is the byte with bit 0x40 flipped: 0x00 gives '@', 0x1F gives '_' and 0x7F
  // gives '?'.
  EXPECT_EQ(std::string(got, n), "a^Az^@^_^?\\x80\\xFF~");
}

}  // namespace
}  // namespace nw
