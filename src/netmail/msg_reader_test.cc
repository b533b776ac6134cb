/*
 * Tests the netmail reader on messages built byte by byte, given to it from memory, from a file or
 * through a stream that fails. Each read starts from a message filled with marks, so a test can
 * tell a place the reader emptied from one it never touched, and a failed read must leave the
 * marks as they were. Most tests run a table of kludge texts through the same header and compare
 * the fields that those texts decide. The last ones read back a letter made by the writer and
 * check read errors.
 */
#include "netmail/msg_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "netmail/attributes.h"
#include "netmail/msg_header.h"
#include "netmail/msg_writer.h"
#include "platform/files.h"
#include "testing/failing_stream_testing.h"
#include "testing/msg_test_files.h"

namespace nw {
namespace {

using testing::TempDir;
using testing::writeFile;

// A message file: a header with the given attribute, nets and nodes
// (dest 5020/1, orig 5020/2), then text exactly as given.
std::string message(const std::string& text, uint16_t attribute = 0x0101) {
  // Starting from zero bytes leaves the cost, the date and the other unset fields at 0, so a test
  // that needs them patches the finished bytes at their offsets.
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
  // The length is passed because the header is full of NUL bytes, at which a plain C string would
  // end.
  return std::string(reinterpret_cast<char*>(raw), kMsgHeaderSize) + text;
}

// A message value whose every place holds a mark that reading replaces.
NetmailMessage marked() {
  NetmailMessage m;
  for (char* room : {m.toName, m.fromName, m.subject, m.msgId, m.pid, m.chrs, m.codePage})
    room[0] = 'x';
  std::memset(m.rawHeader, 0xee, sizeof m.rawHeader);
  std::memset(m.dateTime, 'x', sizeof m.dateTime);
  std::memset(m.replyId, 'x', sizeof m.replyId);
  m.toAddress = m.fromAddress = FtnAddress{9, 9, 9, 9};
  m.attribute = m.flags = m.cost = 0x5555;
  // Set to true so that a letter without a PID line has to turn it to false.
  m.hasPid = true;
  m.body = "mark";
  return m;
}

// Everything the reader delivers. The message lies in a heap block of its
// own, and every room of it is an array that the reader fills by index, so
// that the sanitizers stop a write past the end of any room.
struct Read {
  // The reader's own failures carry 0 or a system error number, so -1 marks a read that has not
  // run.
  Outcome result = Outcome::failure(-1);
  // Copies of a Read share this one message, which lets the tests put several reads in a list and
  // loop over them by value.
  std::shared_ptr<NetmailMessage> message{new NetmailMessage(marked())};
  const NetmailMessage* operator->() const { return message.get(); }
};

// Every place of two messages, byte for byte.
bool sameMessage(const NetmailMessage& a, const NetmailMessage& b) {
  // The arguments are bound as references to arrays, so sizeof gives the whole room and bytes
  // behind a NUL count too. A pointer passed here would compare only as many bytes as a pointer
  // has. This is why body is compared with == instead, as an address and not as text.
  auto same = [](const auto& x, const auto& y) { return std::memcmp(x, y, sizeof x) == 0; };
  return same(a.toName, b.toName) && same(a.fromName, b.fromName) && same(a.subject, b.subject) &&
         same(a.dateTime, b.dateTime) && a.toAddress == b.toAddress &&
         a.fromAddress == b.fromAddress && a.attribute == b.attribute && a.flags == b.flags &&
         a.cost == b.cost && same(a.msgId, b.msgId) && same(a.replyId, b.replyId) &&
         same(a.pid, b.pid) && a.hasPid == b.hasPid && same(a.chrs, b.chrs) &&
         same(a.codePage, b.codePage) && a.body == b.body && same(a.rawHeader, b.rawHeader);
}

class MsgReaderTest : public ::testing::Test {
 protected:
  // Reads a message from its bytes, as check's letter and the viewer do.
  static Read read(const std::string& bytes, int16_t defaultZone = 2) {
    Read r;
    // A heap copy of exactly the message's size, so that a read past it shows.
    std::vector<unsigned char> copy(bytes.begin(), bytes.end());
    // An empty input has no bytes to point at; parseNetmail compares the size with the header's
    // before it touches them.
    r.result = parseNetmail(copy.data(), copy.size(), defaultZone, *r.message);
    return r;
  }
  static Read readPath(const std::string& file, int16_t defaultZone = 2) {
    Read r;
    r.result = readNetmail(file.c_str(), openStream, defaultZone, *r.message);
    return r;
  }

  TempDir dir;
  // Must stay below dir, since members are initialized in the order of their declaration and this
  // one uses dir.
  std::string path = dir.file("17.msg");
};

TEST_F(MsgReaderTest, HeaderAloneGivesTheDefaults) {
  std::string bytes = message("", 0x0181);
  // The text has 19 characters, and the length of 20 takes in the literal's NUL. It replaces
  // exactly the 20 bytes of the field, so the fields behind it keep their offsets.
  bytes.replace(kOffDateTime, 20, std::string("05 Jan 97  13:45:07", 20));
  // Only the low byte of the little-endian word is set; the high byte is already 0, so the cost
  // reads as 7.
  bytes[kOffCost] = 7;
  // Zone 3 differs from the helper's default of 2, so the addresses below show that the argument
  // is what counts.
  Read r = read(bytes, 3);
  ASSERT_TRUE(r.result.done);
  EXPECT_EQ(std::string(r->rawHeader, r->rawHeader + kMsgHeaderSize), bytes);
  EXPECT_STREQ(r->toName, "SysOp");
  EXPECT_STREQ(r->fromName, "Point Seven");
  EXPECT_STREQ(r->subject, "secret");
  EXPECT_STREQ(r->dateTime, "05 Jan 97  13:45:07");
  EXPECT_EQ(r->toAddress, (FtnAddress{3, 5020, 1, 0}));
  EXPECT_EQ(r->fromAddress, (FtnAddress{3, 5020, 2, 0}));
  EXPECT_EQ(r->attribute, 0x0181);
  EXPECT_EQ(r->flags, 0);
  EXPECT_EQ(r->cost, 7);
  EXPECT_STREQ(r->msgId, "");
  EXPECT_STREQ(r->pid, "");
  EXPECT_FALSE(r->hasPid);
  EXPECT_STREQ(r->replyId, "");
  EXPECT_EQ(r->body, nullptr);
}

TEST_F(MsgReaderTest, ShortOrMissingFilesLeaveEverythingUntouched) {
  // One byte less than the 190 of the header, the longest input that must still be refused.
  std::string cut = message("").substr(0, 189);
  writeFile(path, cut);
  for (Read r : {read(cut), read(""), readPath(path), readPath(dir.file("missing.msg"))}) {
    EXPECT_FALSE(r.result.done);
    EXPECT_TRUE(sameMessage(*r.message, marked()));
  }
}

// The opener receives nothing but a name and a mode, so what it records goes into globals, and the
// test resets the count before use.
std::string openedMode;
int openCount;
FILE* recordingOpen(const char* name, const char* mode) {
  openedMode = mode;
  ++openCount;
  return openStream(name, mode);
}

TEST_F(MsgReaderTest, AFileIsOpenedOnceForReadingAndReadAsItsBytes) {
  std::string bytes = message("\x01MSGID: 2:5020/2.7 12345678\r\x01PID: Tool\r");
  writeFile(path, bytes);
  openCount = 0;
  // This read goes through openStream directly and is not counted; the count of 1 belongs to the
  // read through recordingOpen alone.
  Read fromFile = readPath(path);
  Read viaOpen;
  viaOpen.result = readNetmail(path.c_str(), recordingOpen, 2, *viaOpen.message);
  EXPECT_TRUE(viaOpen.result.done);
  EXPECT_EQ(openedMode, "rb");
  EXPECT_EQ(openCount, 1);
  Read fromBytes = read(bytes);
  EXPECT_TRUE(sameMessage(*fromFile.message, *fromBytes.message));
  EXPECT_TRUE(sameMessage(*viaOpen.message, *fromBytes.message));
  // The point is 0 although the MSGID names 2:5020/2.7, because points come from FMPT and TOPT
  // lines only.
  EXPECT_EQ(fromFile->fromAddress, (FtnAddress{2, 5020, 2, 0}));
  EXPECT_STREQ(fromFile->pid, "Tool");
  EXPECT_TRUE(fromFile->hasPid);
}

TEST_F(MsgReaderTest, HeaderTextsWithoutNulLoseTheirLastByte) {
  std::string bytes = message("");
  // Each field is filled to its full width, so no NUL separates it from the next one. A copy that
  // looked only for a NUL would run on from the F's into the T's.
  std::memset(&bytes[0], 'F', 36);
  std::memset(&bytes[36], 'T', 36);
  std::memset(&bytes[72], 'S', 72);
  Read r = read(bytes);
  ASSERT_TRUE(r.result.done);
  EXPECT_EQ(std::string(r->fromName), std::string(35, 'F'));
  EXPECT_EQ(std::string(r->toName), std::string(35, 'T'));
  EXPECT_EQ(std::string(r->subject), std::string(71, 'S'));
}

TEST_F(MsgReaderTest, ZonesFromACompleteIntlLine) {
  // A line that breaks off gives neither zone: in the five-number case 1 and 3 are already read,
  // yet both zones are the default 2. For the large numbers, 70000 - 65536 is 4464, and
  // 99999999999 leaves 59391 in its low 16 bits, which is -6145 as a signed number. The text
  // behind a NUL needs its length given, or the string would be empty.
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
    ASSERT_TRUE(r.result.done);
    EXPECT_EQ(r->toAddress, (FtnAddress{static_cast<int16_t>(c.toZone), 5020, 1, 0})) << c.text;
    EXPECT_EQ(r->fromAddress, (FtnAddress{static_cast<int16_t>(c.fromZone), 5020, 2, 0})) << c.text;
  }
}

TEST_F(MsgReaderTest, PointsFromFmptAndTopt) {
  // The literals are split after \x01 because a hex escape takes every hex digit that follows, and
  // the F of FMPT is one; the T of TOPT is not. TOPT 65537 gives 1, as only the low 16 bits are
  // kept.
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
    EXPECT_EQ(r->toAddress.point, c.toPoint) << c.text;
    EXPECT_EQ(r->fromAddress.point, c.fromPoint) << c.text;
  }
}

TEST_F(MsgReaderTest, FlagsNamesAsSubstringsOfTheirLine) {
  // Names match by case and anywhere in the line, so DIRECT sets the bit of DIR while the
  // lower-case names set nothing. Names that belong to the attribute word add their bits to the
  // header's 0x0101 and never clear one.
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
    EXPECT_EQ(r->flags, c.flags) << c.text;
    EXPECT_EQ(r->attribute, c.attribute) << c.text;
  }
}

TEST_F(MsgReaderTest, OnlyTheFirst4000BytesOfTextAreSeen) {
  // The 3992 filler bytes, the \x01 and the seven characters after it make exactly 4000, so the
  // whole line lies within the window.
  std::string seen = std::string(3992, 'x') +
                     "\x01"
                     "FMPT 5\r";  // ends at byte 4000
  std::string unseen = std::string(4000, 'x') +
                       "\x01"
                       "FMPT 5\r";
  std::string cut = std::string(3995, 'x') +
                    "\x01"
                    "FMPT 5\r";  // "5" is byte 4001
  EXPECT_EQ(read(message(seen))->fromAddress.point, 5);
  EXPECT_EQ(read(message(unseen))->fromAddress.point, 0);
  // The tag itself ends at byte 4000 and is found, but the text stops there, so no digit follows
  // and the point stays 0.
  EXPECT_EQ(read(message(cut))->fromAddress.point, 0);
}

TEST_F(MsgReaderTest, MsgIdInThreeRunsOf49CharactersAtMost) {
  // Nine characters and 51 sevens make 60, more than the 49 that fit, so nothing is left for the
  // blank and the serial.
  std::string address60 = "2:5020/2." + std::string(51, '7');
  // The serial is any eight characters, line ends and kludge bytes included: after "abcd" come
  // "\r", "\x01", "P" and "I". With 45 letters and one blank, 3 of the 49 places remain, which
  // gives "012".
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
    EXPECT_EQ(std::string(r->msgId), c.msgId) << c.text;
  }
}

TEST_F(MsgReaderTest, PidUpToItsLineEndAnd99Characters) {
  // The tag ends at the colon, so blanks after it are optional, but "PID" without a colon is no
  // PID line.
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
    EXPECT_EQ(std::string(r->pid), c.pid) << c.text;
  }
}

TEST_F(MsgReaderTest, CharacterSetKludgesUpToTheirLineEnd) {
  // CHRS wins over CHARSET wherever the two lines stand, since CHARSET is looked up only when CHRS
  // gave an empty value. The 60 letters are cut to 39, one less than the room, to leave space for
  // the NUL.
  struct Case {
    std::string text, chrs, codePage;
  } cases[] = {
      {"\x01"
       "CHRS: CP866 2\r",
       "CP866 2", ""},
      {"\x01"
       "CHRS:UTF-8 4\r\x01"
       "CODEPAGE: 866\r",
       "UTF-8 4", "866"},
      {"\x01"
       "CODEPAGE:  437\rbody\r",
       "", "437"},
      // The older name of the kludge, when CHRS is not there.
      {"\x01"
       "CHARSET: LATIN-1 2\r",
       "LATIN-1 2", ""},
      {"\x01"
       "CHARSET: LATIN-1 2\r\x01"
       "CHRS: CP850 2\r",
       "CP850 2", ""},
      {"\x01"
       "CHRS: " +
           std::string(60, 'c') + "\r",
       std::string(39, 'c'), ""},
      {"\x01"
       "CHRS: KOI8\x01"
       "R",
       "KOI8", ""},
      {"no kludge\r", "", ""},
  };
  for (const Case& c : cases) {
    Read r = read(message(c.text));
    EXPECT_EQ(std::string(r->chrs), c.chrs) << c.text;
    EXPECT_EQ(std::string(r->codePage), c.codePage) << c.text;
  }
}

TEST_F(MsgReaderTest, ReadsWhatTheWriterWrote) {
  NetmailMessage sent;
  setMsgText(sent.toName, "Point Seven");
  setMsgText(sent.fromName, "SysOp");
  sent.toAddress = FtnAddress{2, 5020, 1, 7};
  sent.fromAddress = FtnAddress{2, 5020, 1, 0};
  setMsgText(sent.subject, "Your letter is accepted");
  setMsgText(sent.replyId, "2:5020/1.7 0000abcd");
  sent.attribute = kAttrPrivate | kAttrLocal;
  sent.flags = kFlagImmediate | kFlagDirect;
  setMsgText(sent.pid, "nodeward 1.0");
  sent.hasPid = true;
  sent.body = "Hello.\r";
  std::string written;
  ASSERT_TRUE(NetmailWriter().write(dir.dir().c_str(), sent, openStream, written).done);
  // The default zone is 1 while the letter uses zone 2, so the right zones below can only come
  // from the INTL line in the file.
  Read r = readPath(written.c_str(), 1);
  ASSERT_TRUE(r.result.done);
  EXPECT_STREQ(r->toName, "Point Seven");
  EXPECT_STREQ(r->fromName, "SysOp");
  EXPECT_STREQ(r->subject, "Your letter is accepted");
  EXPECT_EQ(r->toAddress, (FtnAddress{2, 5020, 1, 7}));
  EXPECT_EQ(r->fromAddress, (FtnAddress{2, 5020, 1, 0}));
  EXPECT_EQ(r->attribute, kAttrPrivate | kAttrLocal);
  EXPECT_EQ(r->flags, kFlagImmediate | kFlagDirect);
  // The serial is not known beforehand, so only the address, its blank and the total are checked:
  // 9 characters and a serial of 8 make 17.
  EXPECT_EQ(std::string(r->msgId).substr(0, 9), "2:5020/1 ");
  EXPECT_EQ(std::strlen(r->msgId), 17u);
  EXPECT_STREQ(r->pid, "nodeward 1.0");
}

// A letter whose read fails, within its header or in its text, is no letter:
// the result is that of a file that cannot be read, errno the system's
// reason, and the message stays as it was.
std::string failingBytes;
size_t failingGood;
FILE* failingOpen(const char*, const char*) {
  return streamFailingAfter(failingBytes, failingGood);
}

TEST_F(MsgReaderTest, AReadErrorIsNoLetter) {
  failingBytes = message(std::string("\x01MSGID: 2:5020/2.7 12345678\rHello.\r") + '\0');
  // The first two counts stop within the header, 190 stops right behind it and 200 ten bytes into
  // the text. In the last two the header is complete, and the message must still keep its marks.
  for (size_t good : {size_t(0), size_t(100), kMsgHeaderSize, kMsgHeaderSize + 10}) {
    failingGood = good;
    Read r;
    errno = 0;
    // The name does not matter and no such file is needed, as failingOpen ignores both of its
    // arguments.
    r.result = readNetmail("letter.msg", failingOpen, 2, *r.message);
    EXPECT_FALSE(r.result.done) << good;
    EXPECT_EQ(r.result.error, EIO) << good;
    EXPECT_TRUE(sameMessage(*r.message, marked())) << good;
  }
}

}  // namespace
}  // namespace nw
