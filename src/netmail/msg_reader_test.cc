#include "netmail/msg_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netmail/attributes.h"
#include "netmail/msg_header.h"
#include "netmail/msg_writer.h"
#include "platform/files.h"
#include "testing/msg_test_files.h"

namespace nw {
namespace {

using testing::TempDir;
using testing::writeFile;

// A message file: a header with the given attribute, nets and nodes
// (dest 5020/1, orig 5020/2), then text exactly as given.
std::string message(const std::string& text, uint16_t attribute = 0x0101) {
  MsgHeader h = emptyMsgHeader();
  putMsgText(h.fromName, kMsgNameWidth, "Point Seven");
  putMsgText(h.toName, kMsgNameWidth, "SysOp");
  putMsgText(h.subject, kMsgSubjectWidth, "secret");
  h.destNet = 5020;
  h.destNode = 1;
  h.origNet = 5020;
  h.origNode = 2;
  h.attribute = attribute;
  unsigned char raw[kMsgHeaderSize];
  encodeMsgHeader(h, raw);
  return std::string(reinterpret_cast<char*>(raw), kMsgHeaderSize) + text;
}

// Everything readNetmail delivers, each text in exactly the room it is given,
// so that a write past it shows under the address sanitizer.
struct Read {
  int result = -1;
  std::vector<unsigned char> header = std::vector<unsigned char>(kMsgHeaderSize, 0xee);
  std::vector<char> toName = std::vector<char>(36, 'x');
  std::vector<char> fromName = std::vector<char>(36, 'x');
  std::vector<char> subject = std::vector<char>(72, 'x');
  std::vector<char> msgId = std::vector<char>(kMsgIdRoom, 'x');
  std::vector<char> pid = std::vector<char>(kPidRoom, 'x');
  FtnAddress to{9, 9, 9, 9}, from{9, 9, 9, 9};
  uint16_t attribute = 0x5555, flags = 0x5555;
};

class MsgReaderTest : public ::testing::Test {
 protected:
  Read read(const std::string& bytes, int16_t defaultZone = 2) {
    writeFile(path, bytes);
    return readPath(path, defaultZone);
  }
  static Read readPath(const std::string& file, int16_t defaultZone = 2) {
    Read r;
    r.result = readNetmail(file.c_str(), r.header.data(), r.toName.data(), r.fromName.data(),
                           r.subject.data(), r.msgId.data(), r.pid.data(), r.to, r.from,
                           r.attribute, r.flags, openStream, defaultZone);
    return r;
  }

  TempDir dir;
  std::string path = dir.file("17.msg");
};

TEST_F(MsgReaderTest, HeaderAloneGivesTheDefaults) {
  std::string bytes = message("", 0x0181);
  Read r = read(bytes, 3);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(std::string(r.header.begin(), r.header.end()), bytes);
  EXPECT_STREQ(r.toName.data(), "SysOp");
  EXPECT_STREQ(r.fromName.data(), "Point Seven");
  EXPECT_STREQ(r.subject.data(), "secret");
  EXPECT_EQ(r.to, (FtnAddress{3, 5020, 1, 0}));
  EXPECT_EQ(r.from, (FtnAddress{3, 5020, 2, 0}));
  EXPECT_EQ(r.attribute, 0x0181);
  EXPECT_EQ(r.flags, 0);
  EXPECT_STREQ(r.msgId.data(), "");
  EXPECT_STREQ(r.pid.data(), "");
}

TEST_F(MsgReaderTest, ShortOrMissingFilesLeaveEverythingUntouched) {
  Read untouched;
  for (Read r : {read(message("").substr(0, 189)), readPath(dir.file("missing.msg"))}) {
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.header, untouched.header);
    EXPECT_EQ(r.toName, untouched.toName);
    EXPECT_EQ(r.msgId, untouched.msgId);
    EXPECT_EQ(r.to, untouched.to);
    EXPECT_EQ(r.attribute, untouched.attribute);
    EXPECT_EQ(r.flags, untouched.flags);
  }
}

std::string openedMode;
FILE* recordingOpen(const char* name, const char* mode) {
  openedMode = mode;
  return openStream(name, mode);
}

TEST_F(MsgReaderTest, OpensForUpdateAndTakesOnlyWantedPlaces) {
  writeFile(path, message("\x01MSGID: 2:5020/2.7 12345678\r"));
  FtnAddress to, from;
  uint16_t attribute, flags;
  EXPECT_EQ(readNetmail(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, to,
                        from, attribute, flags, recordingOpen, 2),
            0);
  EXPECT_EQ(openedMode, "r+b");
  EXPECT_EQ(from, (FtnAddress{2, 5020, 2, 0}));
}

TEST_F(MsgReaderTest, HeaderTextsWithoutNulLoseTheirLastByte) {
  std::string bytes = message("");
  std::memset(&bytes[0], 'F', 36);
  std::memset(&bytes[36], 'T', 36);
  std::memset(&bytes[72], 'S', 72);
  Read r = read(bytes);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(std::string(r.fromName.data()), std::string(35, 'F'));
  EXPECT_EQ(std::string(r.toName.data()), std::string(35, 'T'));
  EXPECT_EQ(std::string(r.subject.data()), std::string(71, 'S'));
}

TEST_F(MsgReaderTest, ZonesFromACompleteIntlLine) {
  struct Case {
    std::string text;
    int toZone, fromZone;
  } cases[] = {
      {"\x01INTL 1:5020/1 3:5020/2\r", 1, 3},
      {"\x01INTL 1:100/200 3:300/400\r", 1, 3},  // nets and nodes stay the header's
      {"\x01INTL  +1:1/1\r\n -3:1/1\r", 1, -3},  // white space before each number
      {"\x01INTL 1:1/13:1/1\r", 2, 2},           // "13" is the third number, then no fourth
      {"\x01INTL 1:1/1 3:1/\r", 2, 2},           // five numbers
      {"\x01INTL 1 :1/1 3:1/1\r", 2, 2},         // ':' must follow at once
      {"\x01INTL\r1:1/1 3:1/1\r", 2, 2},         // no blank after the tag: not found
      {"\x01INTL 70000:1/1 99999999999:1/1\r", 4464, -6145},  // low 16 bits
      {"body \x01INTL 4:1/1 5:1/1 text", 4, 5},               // anywhere in the text
      {std::string("\0\x01INTL 4:1/1 5:1/1\r", 20), 2, 2},    // behind a NUL
  };
  for (const Case& c : cases) {
    Read r = read(message(c.text));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.to, (FtnAddress{static_cast<int16_t>(c.toZone), 5020, 1, 0})) << c.text;
    EXPECT_EQ(r.from, (FtnAddress{static_cast<int16_t>(c.fromZone), 5020, 2, 0})) << c.text;
  }
}

TEST_F(MsgReaderTest, PointsFromFmptAndTopt) {
  struct Case {
    const char* text;
    int toPoint, fromPoint;
  } cases[] = {
      {"\x01"
       "FMPT 7\r\x01TOPT 3\r",
       3, 7},
      {"\x01"
       "FMPT x7\r\x01TOPT -4\r",
       -4, 0},  // a letter first reads nothing
      {"\x01"
       "FMPT\r 7\r\x01TOPT 65537\r",
       1, 0},
      {"\x01"
       "FMPT \r 7\r",
       0, 7},  // the number may follow white space
  };
  for (const Case& c : cases) {
    Read r = read(message(c.text));
    EXPECT_EQ(r.to.point, c.toPoint) << c.text;
    EXPECT_EQ(r.from.point, c.fromPoint) << c.text;
  }
}

TEST_F(MsgReaderTest, FlagsNamesAsSubstringsOfTheirLine) {
  struct Case {
    const char* text;
    uint16_t flags, attribute;
  } cases[] = {
      {"\x01"
       "FLAGS DIRECT\r",
       kFlagDirect, 0x0101},
      {"\x01"
       "FLAGS dir imm\r",
       0, 0x0101},
      {"\x01"
       "FLAGS\rDIR IMM PVT\r",
       0, 0x0101},
      {"\x01"
       "FLAGS IMM PVT\r",
       kFlagImmediate, 0x0101 | kAttrPrivate},
      {"\x01"
       "FLAGS K/S A/S LET HLD TRS\r",
       kFlagArchiveSent | kFlagLetterhead, 0x0101 | kAttrKillSent | kAttrHold | kAttrInTransit},
      {"\x01"
       "FLAGS IMM\rbody CRA LOK",
       kFlagImmediate, 0x0101},  // the line ends at "\r"
      {"\x01"
       "FLAGS IMM\x01PID: x\nbody CRA LOK",
       kFlagImmediate | kFlagLock, 0x0101 | kAttrCrash},  // no "\r": to the end
  };
  for (const Case& c : cases) {
    Read r = read(message(c.text));
    EXPECT_EQ(r.flags, c.flags) << c.text;
    EXPECT_EQ(r.attribute, c.attribute) << c.text;
  }
}

TEST_F(MsgReaderTest, OnlyTheFirst4000BytesOfTextAreSeen) {
  std::string seen = std::string(3992, 'x') +
                     "\x01"
                     "FMPT 5\r";  // ends at byte 4000
  std::string unseen = std::string(4000, 'x') +
                       "\x01"
                       "FMPT 5\r";
  std::string cut = std::string(3995, 'x') +
                    "\x01"
                    "FMPT 5\r";  // "5" is byte 4001
  EXPECT_EQ(read(message(seen)).from.point, 5);
  EXPECT_EQ(read(message(unseen)).from.point, 0);
  EXPECT_EQ(read(message(cut)).from.point, 0);
}

TEST_F(MsgReaderTest, MsgIdInThreeRunsOf49CharactersAtMost) {
  std::string address60 = "2:5020/2." + std::string(51, '7');
  struct Case {
    std::string text, msgId;
  } cases[] = {
      {"\x01MSGID: 2:123/45.6 0123abcd\r", "2:123/45.6 0123abcd"},
      {"\x01MSGID:   2:1/2   0123abcdEF\r", "2:1/2   0123abcd"},
      {"\x01MSGID: 2:1/2 abcd\r\x01PID: x\r", "2:1/2 abcd\r\x01PI"},
      {"\x01MSGID: " + address60 + " 0123abcd\r", address60.substr(0, 49)},
      {"\x01MSGID: " + std::string(45, 'a') + " 0123abcd\r", std::string(45, 'a') + " 012"},
      {"\x01MSGID: 2:1/2\x01PID: x\r", "2:1/2\x01PID: x\r"},
      {"\x01MSGID: 2:1/2 ab", "2:1/2 ab"},
      {"\x01MSGID:2:1/2 01234567\r", ""},
  };
  for (const Case& c : cases) {
    Read r = read(message(c.text));
    EXPECT_EQ(std::string(r.msgId.data()), c.msgId) << c.text;
  }
}

TEST_F(MsgReaderTest, PidUpToItsLineEndAnd99Characters) {
  struct Case {
    std::string text, pid;
  } cases[] = {
      {"\x01PID:   Tool 1.0\r", "Tool 1.0"},
      {"\x01PID:" + std::string(120, 'p') + "\r", std::string(99, 'p')},
      {"\x01PID: a\x01"
       "b",
       "a"},
      {"\x01PID \r", ""},
  };
  for (const Case& c : cases) {
    Read r = read(message(c.text));
    EXPECT_EQ(std::string(r.pid.data()), c.pid) << c.text;
  }
}

TEST_F(MsgReaderTest, ReadsWhatTheWriterWrote) {
  const char* written =
      writeNetmail(dir.dir().c_str(), "Point Seven", "SysOp", FtnAddress{2, 5020, 1, 7},
                   FtnAddress{2, 5020, 1, 0}, "Your letter is accepted", "2:5020/1.7 0000abcd",
                   kAttrPrivate | kAttrLocal, kFlagImmediate | kFlagDirect, 0, "nodeward 1.0",
                   "Hello.\r", openStream);
  ASSERT_NE(written, nullptr);
  Read r = readPath(written, 1);
  ASSERT_EQ(r.result, 0);
  EXPECT_STREQ(r.toName.data(), "Point Seven");
  EXPECT_STREQ(r.fromName.data(), "SysOp");
  EXPECT_STREQ(r.subject.data(), "Your letter is accepted");
  EXPECT_EQ(r.to, (FtnAddress{2, 5020, 1, 7}));
  EXPECT_EQ(r.from, (FtnAddress{2, 5020, 1, 0}));
  EXPECT_EQ(r.attribute, kAttrPrivate | kAttrLocal);
  EXPECT_EQ(r.flags, kFlagImmediate | kFlagDirect);
  EXPECT_EQ(std::string(r.msgId.data()).substr(0, 9), "2:5020/1 ");
  EXPECT_EQ(std::strlen(r.msgId.data()), 17u);
  EXPECT_STREQ(r.pid.data(), "nodeward 1.0");
}

}  // namespace
}  // namespace nw
