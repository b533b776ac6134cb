#include "netmail/msg_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "netmail/msg_header.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "testing/msg_test_files.h"
#include "testing/open_ways_testing.h"

namespace nw {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const FtnAddress kNode{2, 5020, 1, 0};
const FtnAddress kPoint{2, 5020, 1, 7};

LocalDateTime fixedLocal() {
  return {1997, 1, 5, 13, 45, 7};
}

// A clock that runs 1 ms per reading, from a given second.
int64_t clockSeconds = 1000000000;
int64_t clockMicros = 0;
CalendarTime steppingClock() {
  CalendarTime now{clockSeconds + clockMicros / 1000000,
                   static_cast<int32_t>(clockMicros % 1000000)};
  clockMicros += 1000;
  return now;
}

// A message with the given texts; a null pid makes one without a PID line.
NetmailMessage letter(const char* toName, const char* fromName, const char* subject,
                      FtnAddress to = kNode, FtnAddress from = kNode, const char* replyId = nullptr,
                      const char* pid = nullptr, const char* body = nullptr) {
  NetmailMessage m;
  setMsgText(m.toName, toName);
  setMsgText(m.fromName, fromName);
  setMsgText(m.subject, subject);
  m.toAddress = to;
  m.fromAddress = from;
  setMsgText(m.replyId, replyId);
  setMsgText(m.pid, pid);
  m.hasPid = pid != nullptr;
  m.body = body;
  return m;
}

class MsgWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clockMicros = 0;
    setClockForTesting(fixedLocal, steppingClock);
  }
  void TearDown() override { setClockForTesting(nullptr, nullptr); }

  // A new run: a writer of its own, with the serial store at storePath.
  void newRun() { writer = NetmailWriter(storePath.c_str()); }

  // Writes m into dirPath with the run's writer: the file's path, or an
  // empty path when it was not written; the outcome goes into written.
  std::string writeTo(const char* dirPath, const NetmailMessage& m, OpenFn openFn) {
    std::string path;
    written = writer.write(dirPath, m, openFn, path);
    EXPECT_EQ(written.done, !path.empty());
    return path;
  }

  // Writes a message from the node to the point and gives its file's bytes.
  std::string write(const char* replyId, const char* pid, const char* body, uint16_t flags = 0,
                    FtnAddress to = kPoint, FtnAddress from = kNode) {
    NetmailMessage m = letter("Point Seven", "SysOp", "Subject", to, from, replyId, pid, body);
    m.attribute = 0x101;
    m.flags = flags;
    std::string path = writeTo(dir.dir().c_str(), m, openStream);
    EXPECT_FALSE(path.empty());
    return path.empty() ? std::string() : readFile(path);
  }
  // The text after the header.
  std::string text(const std::string& file) { return file.substr(kMsgHeaderSize); }

  TempDir dir;
  std::string storePath;  // the serial store of the runs; empty: none
  NetmailWriter writer;
  Outcome written;
};

uint16_t le16(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                               static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

TEST_F(MsgWriterTest, HeaderFieldsAtTheirOffsets) {
  NetmailMessage m = letter("To Name", "From Name", "The subject", FtnAddress{1, -300, 400, 5},
                            FtnAddress{3, 600, -700, 0}, nullptr, nullptr, "");
  m.attribute = 0x0181;
  m.cost = 0x2345;
  // Read fields that the writer does not take from the message.
  setMsgText(m.dateTime, "01 Jan 00  00:00:00");
  setMsgText(m.msgId, "9:9/9 00000000");
  std::memset(m.rawHeader, 'r', sizeof m.rawHeader);
  std::string path = writeTo(dir.dir().c_str(), m, openStream);
  ASSERT_FALSE(path.empty());
  std::string f = readFile(path);
  ASSERT_GE(f.size(), kMsgHeaderSize);
  EXPECT_EQ(f.substr(0, 36), std::string("From Name") + std::string(27, '\0'));
  EXPECT_EQ(f.substr(36, 36), std::string("To Name") + std::string(29, '\0'));
  EXPECT_EQ(f.substr(72, 72), std::string("The subject") + std::string(61, '\0'));
  EXPECT_EQ(f.substr(144, 20), std::string("05 Jan 97  13:45:07", 20));
  EXPECT_EQ(le16(f, 164), 0);                           // timesRead
  EXPECT_EQ(le16(f, 166), 400);                         // destNode
  EXPECT_EQ(static_cast<int16_t>(le16(f, 168)), -700);  // origNode
  EXPECT_EQ(le16(f, 170), 0x2345);                      // cost
  EXPECT_EQ(le16(f, 172), 600);                         // origNet
  EXPECT_EQ(static_cast<int16_t>(le16(f, 174)), -300);  // destNet
  EXPECT_EQ(f.substr(176, 8), std::string(8, '\0'));    // reserved
  EXPECT_EQ(le16(f, 184), 0);                           // replyTo
  EXPECT_EQ(le16(f, 186), 0x0181);                      // attribute
  EXPECT_EQ(le16(f, 188), 0);                           // nextReply
}

TEST_F(MsgWriterTest, TextFieldsCutToTheirWidthLessOne) {
  std::string name40(40, 'n'), subject100(100, 's');
  std::string path =
      writeTo(dir.dir().c_str(), letter(name40.c_str(), nullptr, subject100.c_str()), openStream);
  ASSERT_FALSE(path.empty());
  std::string f = readFile(path);
  EXPECT_EQ(f.substr(0, 36), std::string(36, '\0'));  // null fromName: empty
  EXPECT_EQ(f.substr(36, 36), std::string(35, 'n') + '\0');
  EXPECT_EQ(f.substr(72, 72), std::string(71, 's') + '\0');
}

TEST_F(MsgWriterTest, HeaderTextsHoldNoControlBytes) {
  // Every C0 byte and DEL shows as '?'; 0x80 to 0xff stay, CP866's upper-case
  // Cyrillic (0x80-0x9f) among them. Each text is still cut to its width.
  std::string controls;
  for (int c = 1; c < 0x20; ++c)
    controls += static_cast<char>(c);
  std::string from =
      "A\nB\x01"
      "C\rD\x1b"
      "E\x7f"
      "F\x80\x9f\xa0\xff";
  std::string to = std::string(30, 't') + "\x7f\x7f\x7f\x7f\x7f\x7f";
  std::string subject = controls + "\x7f" + "\x8f\x90";
  std::string path =
      writeTo(dir.dir().c_str(), letter(to.c_str(), from.c_str(), subject.c_str()), openStream);
  ASSERT_FALSE(path.empty());
  std::string f = readFile(path);
  EXPECT_EQ(f.substr(0, 36), std::string("A?B?C?D?E?F\x80\x9f\xa0\xff") + std::string(21, '\0'));
  EXPECT_EQ(f.substr(36, 36), std::string(30, 't') + "?????" + '\0');
  EXPECT_EQ(f.substr(72, 72), std::string(32, '?') + "\x8f\x90" + std::string(38, '\0'));
}

TEST(MsgDateTimeTest, NineteenCharactersAndNul) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* text;
  } cases[] = {
      {1997, 1, 5, 13, 45, 7, "05 Jan 97  13:45:07"},
      {2000, 1, 1, 0, 0, 0, "01 Jan 00  00:00:00"},
      {2023, 12, 31, 23, 59, 59, "31 Dec 23  23:59:59"},
      {2105, 6, 15, 9, 8, 60, "15 Jun 05  09:08:60"},
  };
  for (const Case& c : cases) {
    char field[kMsgDateTimeWidth];
    std::memset(field, 'x', sizeof field);
    formatMsgDateTime(field, c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(std::string(field, sizeof field), std::string(c.text, 20)) << c.text;
  }
}

TEST_F(MsgWriterTest, KludgeLinesInOrderWithTheirConditions) {
  newRun();
  // Seeds from second 1000000000, slot 0: 0x9aca0000, then one more per message.
  EXPECT_EQ(text(write("2:5020/1.7 1234abcd", "nodeward 1.0", "Body\r", 0x203)),
            "\x01TOPT 7\r"
            "\x01INTL 2:5020/1 2:5020/1\r"
            "\x01"
            "FLAGS DIR IMM A/S\r"
            "\x01MSGID: 2:5020/1 9aca0000\r"
            "\x01REPLY: 2:5020/1.7 1234abcd\r"
            "\x01PID: nodeward 1.0\r"
            "Body\r" +
                std::string(1, '\0'));
  // Points on both sides; FLAGS bits 0 and 15 in bit order; an empty replyId
  // writes no REPLY, an empty pid an empty PID line; no body, nothing after.
  EXPECT_EQ(
      text(write("", "", nullptr, 0x8001, FtnAddress{2, 5020, 1, 7}, FtnAddress{1, 100, 200, 3})),
      "\x01TOPT 7\r"
      "\x01"
      "FMPT 3\r"
      "\x01INTL 2:5020/1 1:100/200\r"
      "\x01"
      "FLAGS DIR LET\r"
      "\x01MSGID: 1:100/200.3 9aca0001\r"
      "\x01PID: \r");
  // Points 0: no TOPT or FMPT, the INTL line always; FLAGS 0 and null texts
  // write none of their lines.
  EXPECT_EQ(text(write(nullptr, nullptr, "", 0, kNode, kNode)),
            "\x01INTL 2:5020/1 2:5020/1\r"
            "\x01MSGID: 2:5020/1 9aca0002\r" +
                std::string(1, '\0'));
}

TEST_F(MsgWriterTest, ReplyAndPidValuesEndAtTheirFirstControlByte) {
  std::string t =
      text(write("2:5020/1.7 abcd\r\x01"
                 "FLAGS IMM",
                 "Tool\x01PID: other", nullptr, 0, kNode, kNode));
  EXPECT_NE(t.find("\x01REPLY: 2:5020/1.7 abcd\r\x01PID: Tool\r"), std::string::npos) << t;
  EXPECT_EQ(t.find("IMM"), std::string::npos);
  // A value that is nothing but control bytes writes no REPLY line.
  t = text(write("\r\x01x", nullptr, nullptr, 0, kNode, kNode));
  EXPECT_EQ(t.find("REPLY"), std::string::npos) << t;
  // Bytes above 0x7f are kept.
  t = text(write("2:1/2 \xe4\xf6", "\xfc", nullptr, 0, kNode, kNode));
  EXPECT_NE(t.find("\x01REPLY: 2:1/2 \xe4\xf6\r\x01PID: \xfc\r"), std::string::npos);
}

unsigned long serialOf(const std::string& t) {
  size_t at = t.find("MSGID: 2:5020/1 ");
  return std::stoul(t.substr(at + 16, 8), nullptr, 16);
}

TEST_F(MsgWriterTest, SerialsConsecutiveWithinARunAndRisingAcrossRuns) {
  // Two runs in one second: the second seeds above everything the first used.
  std::string first = text(write(nullptr, nullptr, nullptr, 0, kNode, kNode));
  std::string second = text(write(nullptr, nullptr, nullptr, 0, kNode, kNode));
  writer.endSerials();  // the run ends
  newRun();             // a new run
  writer.seedSerial();  // it seeds as it starts
  std::string third = text(write(nullptr, nullptr, nullptr, 0, kNode, kNode));
  EXPECT_EQ(serialOf(first), 0x9aca0000ul);
  EXPECT_EQ(serialOf(second), serialOf(first) + 1);
  EXPECT_GT(serialOf(third), serialOf(second));
  EXPECT_EQ(serialOf(third) >> 8, 1000000000ul & 0xffffff);  // still the seconds, shifted by 8
}

// A run that ends before the clock has passed its last serial leaves that
// serial in the store instead of waiting, and the next run starts above it.
// A store that is missing, holds no serial, or one behind the clock or too far
// ahead of it is passed over; one that cannot be written leaves the run to
// wait for the clock, as without a store.
TEST_F(MsgWriterTest, TheStoreCarriesTheLastSerialToTheNextRun) {
  std::string store = dir.file("node.sid");
  storePath = store;
  newRun();
  writer.seedSerial();  // second 1000000000, slot 0: 0x9aca0000
  EXPECT_EQ(serialOf(text(write(nullptr, nullptr, nullptr, 0, kNode, kNode))), 0x9aca0000ul);
  EXPECT_EQ(serialOf(text(write(nullptr, nullptr, nullptr, 0, kNode, kNode))), 0x9aca0001ul);
  int64_t readings = clockMicros;
  writer.endSerials();
  EXPECT_EQ(clockMicros - readings, 1000) << "one reading of the clock, no wait";
  EXPECT_EQ(readFile(store), "9aca0001\n");
  newRun();
  writer.seedSerial();
  EXPECT_EQ(serialOf(text(write(nullptr, nullptr, nullptr, 0, kNode, kNode))), 0x9aca0002ul);
  // Written over in place: the store holds one serial.
  writer.endSerials();
  EXPECT_EQ(readFile(store), "9aca0002\n");

  struct Case {
    const char* what;
    const char* bytes;  // null: no file
  } passedOver[] = {
      {"no store", nullptr},
      {"no serial", "9aca00zz\n"},
      {"no line end", "9aca0fff"},
      {"behind the clock", "9ac9ffff\n"},
      {"over an hour ahead", "9ad86000\n"},
  };
  for (const Case& c : passedOver) {
    std::remove(store.c_str());
    if (c.bytes) writeFile(store, c.bytes);
    clockMicros = 0;
    newRun();
    writer.seedSerial();
    EXPECT_EQ(serialOf(text(write(nullptr, nullptr, nullptr, 0, kNode, kNode))), 0x9aca0000ul)
        << c.what;
  }

  storePath = dir.file("missing/node.sid");
  clockMicros = 0;
  newRun();
  writer.seedSerial();
  text(write(nullptr, nullptr, nullptr, 0, kNode, kNode));
  writer.endSerials();
  EXPECT_GE(clockMicros, 1000000 / 256) << "waited for the clock to pass the serial";
}

TEST_F(MsgWriterTest, SerialWrapsAndAnUnwrittenMessageUsesNoSerial) {
  clockSeconds = 0xffffff;  // the last second before the serial wraps
  clockMicros = 999000;     // slot 255
  std::string a = text(write(nullptr, nullptr, nullptr, 0, kNode, kNode));
  EXPECT_NE(a.find("MSGID: 2:5020/1 ffffffff\r"), std::string::npos) << a;
  // A header that cannot be written: null, and the serial is not used up.
  std::string readOnly = dir.file("readonly");
  writeFile(readOnly, "");
  static std::string* target = &readOnly;
  OpenFn readOnlyOpen = [](const char*, const char*) { return std::fopen(target->c_str(), "rb"); };
  EXPECT_EQ(writeTo(dir.dir().c_str(), letter("a", "b", "s"), readOnlyOpen), "");
  std::string b = text(write(nullptr, nullptr, nullptr, 0, kNode, kNode));
  EXPECT_NE(b.find("MSGID: 2:5020/1 00000000\r"), std::string::npos) << b;
  clockSeconds = 1000000000;
}

// Creates the message file as asked, then hands out a stream that cannot
// write, as on a full disk.
FILE* fullDiskOpen(const char* name, const char* mode) {
  FILE* created = std::fopen(name, mode);
  if (!created) return nullptr;
  std::fclose(created);
  return std::fopen(name, "rb");
}

TEST_F(MsgWriterTest, AFileWhoseHeaderCannotBeWrittenIsRemoved) {
  writeFile(dir.file("7.msg"), "older");
  EXPECT_EQ(writeTo(dir.dir().c_str(), letter("a", "b", "s"), fullDiskOpen), "");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"7.msg"});
  EXPECT_EQ(readFile(dir.file("7.msg")), "older");
}

TEST_F(MsgWriterTest, BodyEndsWithItsNul) {
  std::string t = text(write(nullptr, nullptr, "Line one\rLine two\r", 0, kNode, kNode));
  std::string tail = "Line one\rLine two\r" + std::string(1, '\0');
  ASSERT_GE(t.size(), tail.size());
  EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
}

class MsgNumberTest : public MsgWriterTest {
 protected:
  std::string next() {
    std::string path = writeTo(dir.dir().c_str(), letter("a", "b", "s"), openStream);
    return path.empty() ? "(null)" : std::filesystem::path(path).filename().string();
  }
  void touch(const char* name) { writeFile(dir.file(name), "old"); }
  // The writer of a new run.
  void newRun() { writer = NetmailWriter(); }
};

TEST_F(MsgNumberTest, NumberAfterTheHighestAndNeverOne) {
  EXPECT_EQ(highestMsgNumber(dir.dir().c_str()), -1);
  EXPECT_EQ(next(), "2.msg");  // an empty directory
  EXPECT_EQ(next(), "3.msg");
  std::filesystem::remove(dir.file("2.msg"));
  std::filesystem::remove(dir.file("3.msg"));
  touch("NOTES.MSG");
  touch("readme.txt");
  newRun();
  EXPECT_EQ(highestMsgNumber(dir.dir().c_str()), 0);
  EXPECT_EQ(next(), "2.msg");  // no name starts with a number
  touch("1.MSG");
  touch("7.MSG");
  touch("3.MSG");
  newRun();
  EXPECT_EQ(next(), "8.msg");
}

// A run lists the directory for its first message only: a later one in the
// same directory takes the number after the one the run gave last, passing
// over a number another program took since (and not looking above it); a
// message in another directory is numbered by a listing of that one.
TEST_F(MsgNumberTest, ALaterMessageOfTheRunFollowsTheOneBefore) {
  touch("4.msg");
  EXPECT_EQ(next(), "5.msg");
  touch("6.msg");
  touch("20.msg");
  EXPECT_EQ(next(), "7.msg");
  TempDir other;
  writeFile(other.file("30.msg"), "");
  std::string path = writeTo(other.dir().c_str(), letter("a", "b", "s"), openStream);
  EXPECT_EQ(std::filesystem::path(path).filename().string(), "31.msg");
  EXPECT_EQ(next(), "21.msg");
  newRun();
  EXPECT_EQ(next(), "22.msg");
}

TEST_F(MsgNumberTest, NamesReadAsLeadingNumbers) {
  struct Case {
    const char* name;
    int32_t highest;
  } cases[] = {
      {"12abc.MSG", 12},
      {" 15.msg", 15},
      {"+16.Msg", 16},
      {"-40.msg", 0},
      {"x99.msg", 0},
      {"1.msg", 1},
      {"2147483646.msg", 2147483646},  // the last of the numbering
      {"2147483647.msg", 0},           // past it: no number at all
      {"99999999999.msg", 0},
  };
  for (const Case& c : cases) {
    TempDir one;
    writeFile(one.file(c.name), "");
    EXPECT_EQ(highestMsgNumber(one.dir().c_str()), c.highest) << c.name;
  }
  TempDir withSubdir;
  std::filesystem::create_directory(withSubdir.file("50.msg"));
  EXPECT_EQ(highestMsgNumber(withSubdir.dir().c_str()), -1);  // directories are not listed
  EXPECT_EQ(highestMsgNumber(nullptr), -1);
  EXPECT_EQ(highestMsgNumber(dir.file("missing").c_str()), -1);
}

// A name past the numbering never stops the writing: it is passed over, and
// where the number after the highest would be past the numbering, the
// lowest free numbers are taken, passing over those taken since the listing.
TEST_F(MsgNumberTest, NamesAtTheEndOfTheNumbering) {
  struct Case {
    std::vector<const char*> present;
    const char* subdir;  // taken, but not listed
    std::vector<const char*> written;
  } cases[] = {
      {{"2147483647.msg"}, nullptr, {"2.msg", "3.msg"}},
      {{"99999999999.msg", "7.msg"}, nullptr, {"8.msg", "9.msg"}},
      {{"4294967296.msg", "18446744073709551617.msg"}, nullptr, {"2.msg"}},
      {{"2147483645.msg", "2.msg"}, nullptr, {"2147483646.msg", "3.msg", "4.msg"}},
      {{"2147483646.msg", "2.msg", "4.MSG", "5abc.msg"}, "3.msg", {"6.msg", "7.msg"}},
  };
  for (const Case& c : cases) {
    TempDir one;
    for (const char* name : c.present)
      writeFile(one.file(name), "old");
    if (c.subdir) std::filesystem::create_directory(one.file(c.subdir));
    for (const char* expected : c.written) {
      std::string path = writeTo(one.dir().c_str(), letter("a", "b", "s"), openStream);
      ASSERT_FALSE(path.empty()) << c.present[0];
      EXPECT_EQ(std::filesystem::path(path).filename(), expected) << c.present[0];
    }
    for (const char* name : c.present)
      EXPECT_EQ(readFile(one.file(name)), "old") << name;
  }
}

// Names the listing does not see are taken all the same: a directory and a
// dangling link stand for files that another program creates between the
// listing and the publication.
TEST_F(MsgNumberTest, ATakenNumberIsNeverOverwritten) {
  touch("4.msg");
  std::filesystem::create_directory(dir.file("5.msg"));
  std::filesystem::create_symlink(dir.file("absent"), dir.file("6.msg"));
  std::string path = writeTo(dir.dir().c_str(), letter("a", "b", "s"), openStream);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(std::filesystem::path(path).filename(), "7.msg");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("5.msg")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("6.msg")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("absent")));
  EXPECT_EQ(readFile(dir.file("4.msg")), "old");
}

std::vector<std::string> namesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string serialIn(const std::string& path) {
  const std::string line = "\001MSGID: 2:5020/1 ";
  std::string t = readFile(path);
  size_t at = t.find(line);
  return at == std::string::npos ? std::string() : t.substr(at + line.size(), 8);
}

// A staged message is on disk whole but no listing of messages sees it;
// it gets its number when it is published, the number after the highest
// one at that moment. One that is never published leaves nothing.
TEST_F(MsgNumberTest, AStagedMessageShowsOnlyWhenPublished) {
  for (const OpenWay& way : kOpenWays) {
    SCOPED_TRACE(way.name);
    TempDir one;
    writeFile(one.file("4.msg"), "old");
    {
      StagedMessage staged;
      ASSERT_TRUE(writer.stage(one.dir().c_str(), letter("a", "b", "s"), way.open, staged).done);
      EXPECT_TRUE(staged.staged());
      EXPECT_EQ(highestMsgNumber(one.dir().c_str()), 4);
      for (const std::string& name : namesIn(one.path()))
        EXPECT_TRUE(name == "4.msg" || name.find(".tmp") != std::string::npos) << name;
      writeFile(one.file("6.msg"), "meanwhile");
      std::string path;
      ASSERT_TRUE(writer.publish(staged, path).done);
      EXPECT_EQ(std::filesystem::path(path).filename(), "7.msg");
      EXPECT_FALSE(staged.staged());
      EXPECT_EQ(readFile(path).substr(0, 1), "b");
      // Published once: a second publication has nothing to give a name.
      Outcome again = writer.publish(staged, path);
      EXPECT_FALSE(again.done);
      EXPECT_EQ(again.error, EINVAL);
      EXPECT_EQ(path, "");
    }
    EXPECT_EQ(namesIn(one.path()), (std::vector<std::string>{"4.msg", "6.msg", "7.msg"}));
    {
      StagedMessage dropped;
      ASSERT_TRUE(writer.stage(one.dir().c_str(), letter("a", "b", "s"), way.open, dropped).done);
      StagedMessage moved(std::move(dropped));
      EXPECT_FALSE(dropped.staged());
      EXPECT_TRUE(moved.staged());
      StagedMessage explicitlyDropped;
      ASSERT_TRUE(
          writer.stage(one.dir().c_str(), letter("a", "b", "s"), way.open, explicitlyDropped).done);
      explicitlyDropped.drop();
      EXPECT_FALSE(explicitlyDropped.staged());
    }
    EXPECT_EQ(namesIn(one.path()), (std::vector<std::string>{"4.msg", "6.msg", "7.msg"}));
  }
}

// The serials follow the order of staging, the numbers the order of
// publication: two staged messages published in either order take
// consecutive numbers, and a number that another program took between the
// staging and the publication is passed over, never written over. The
// names that the listing does not see (a directory, a dangling link) stand
// for files created between the listing and the publication.
TEST_F(MsgNumberTest, StagedMessagesNumberedInTheOrderPublished) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "the second staged published first" : "in the order staged");
    TempDir one;
    StagedMessage first, second;
    ASSERT_TRUE(writer.stage(one.dir().c_str(), letter("a", "1", "s"), openStream, first).done);
    ASSERT_TRUE(writer.stage(one.dir().c_str(), letter("a", "2", "s"), openStream, second).done);
    writeFile(one.file("2.msg"), "taken");
    std::filesystem::create_directory(one.file("3.msg"));
    std::filesystem::create_symlink(one.file("absent"), one.file("4.msg"));
    std::string a, b;
    ASSERT_TRUE(writer.publish(reversed ? second : first, a).done);
    ASSERT_TRUE(writer.publish(reversed ? first : second, b).done);
    EXPECT_EQ(std::filesystem::path(a).filename(), "5.msg");
    EXPECT_EQ(std::filesystem::path(b).filename(), "6.msg");
    std::string firstPath = reversed ? b : a, secondPath = reversed ? a : b;
    EXPECT_EQ(readFile(firstPath).substr(0, 2), std::string("1\0", 2));
    EXPECT_EQ(readFile(secondPath).substr(0, 2), std::string("2\0", 2));
    std::string serial1 = serialIn(firstPath), serial2 = serialIn(secondPath);
    ASSERT_EQ(serial1.size(), 8u);
    ASSERT_EQ(serial2.size(), 8u);
    EXPECT_EQ(std::stoul(serial2, nullptr, 16), std::stoul(serial1, nullptr, 16) + 1);
    EXPECT_EQ(readFile(one.file("2.msg")), "taken");
    EXPECT_TRUE(std::filesystem::is_directory(one.file("3.msg")));
    EXPECT_TRUE(std::filesystem::is_symlink(one.file("4.msg")));
    EXPECT_FALSE(std::filesystem::exists(one.file("absent")));
  }
}

// A stream that takes the header and refuses every byte after it, as a disk
// that fills up while the message is written.
ssize_t headerOnlyWrite(void* taken, const char*, size_t size) {
  size_t& written = *static_cast<size_t*>(taken);
  if (written + size > kMsgHeaderSize) {
    errno = ENOSPC;
    return -1;
  }
  written += size;
  return static_cast<ssize_t>(size);
}
size_t headerBytes;
FILE* fillingDiskOpen(const char*, const char*) {
  headerBytes = 0;
  cookie_io_functions_t io = {nullptr, headerOnlyWrite, nullptr, nullptr};
  return fopencookie(&headerBytes, "wb", io);
}

// Only a message that is on disk whole is staged: one that the disk cannot
// take is not, with the system's reason.
TEST_F(MsgNumberTest, OnlyAMessageOnDiskIsStaged) {
  StagedMessage staged;
  errno = 0;
  Outcome done = writer.stage(
      dir.dir().c_str(),
      letter("a", "b", "s", kNode, kNode, nullptr, "PID", "a body that the disk has no room for"),
      fillingDiskOpen, staged);
  EXPECT_FALSE(done.done);
  EXPECT_EQ(headerBytes, kMsgHeaderSize);
  EXPECT_EQ(done.error, ENOSPC);
  EXPECT_FALSE(staged.staged());
}

int openCalls;
FILE* deniedOpen(const char*, const char*) {
  ++openCalls;
  errno = EACCES;
  return nullptr;
}

TEST_F(MsgNumberTest, OtherOpenFailuresAreNotRetried) {
  openCalls = 0;
  EXPECT_EQ(writeTo(dir.dir().c_str(), letter("a", "b", "s"), deniedOpen), "");
  EXPECT_EQ(openCalls, 1);
  EXPECT_EQ(writeTo(nullptr, letter("a", "b", "s"), deniedOpen), "");
  EXPECT_EQ(openCalls, 1);  // a null directory lists and opens nothing
  EXPECT_EQ(writeTo(dir.file("missing").c_str(), letter("a", "b", "s"), openStream), "");
}

TEST_F(MsgNumberTest, PathsOver255CharactersAreRefused) {
  // dir + "2.msg" of exactly 255 characters is written; one more is refused.
  size_t room = 255 - dir.dir().size() - std::strlen("/2.msg");
  std::string fits = dir.file(std::string(room, 'd'));
  std::string over = dir.file(std::string(room + 1, 'd'));
  std::filesystem::create_directory(fits);
  std::filesystem::create_directory(over);
  std::string path = writeTo(fits.c_str(), letter("a", "b", "s"), openStream);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.size(), 255u);
  EXPECT_EQ(writeTo(over.c_str(), letter("a", "b", "s"), openStream), "");
  EXPECT_TRUE(std::filesystem::is_empty(over));
}

}  // namespace
}  // namespace nw
