/*
 * Checks readCfg and forEachConfiguredPath by giving small configuration texts to a node and
 * comparing the settings, points, printed lines, signals and log with what is expected. Apart from
 * the missing file, the texts go through one helper that writes a scratch file, reads it and
 * captures what is printed. The tables of cases share one fixture, so their loops set it up afresh
 * for each text.
 */
#include "register/config.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "base/report.h"
#include "register/point_table.h"
#include "register/settings.h"
#include "testing/register_testing.h"

namespace nw {
namespace {

// Reports a finding of the reading as the commands do: its line printed, the
// error signal, the log.
void reportFinding(const ConfigFinding& f, void*) {
  if (f.aboutFile) {
    reportFileFailure(f.error, f.format.c_str(), f.value.c_str());
  } else if (!f.logLine.empty()) {
    // The log's text comes first and the printed line second: the user sees value in full, the log
    // gets logLine.
    reportFailureLoggedAs(f.logLine.c_str(), f.format.c_str(), f.value.c_str());
  } else {
    reportSystemFailure(f.error, f.format.c_str(), f.value.c_str());
  }
}

class ConfigTest : public RegisterTest {
 protected:
  // Reads cfg as a configuration file, its findings reported: 0 when done,
  // else 1; out receives what was printed.
  int read(const std::string& cfg, std::string* out = nullptr) {
    std::string path = scratchPath(".cfg");
    writeFile(path, cfg);
    DosStr name(path.c_str());
    ::testing::internal::CaptureStdout();
    // reportFinding prints while the reading goes on, so this call has to lie between the start
    // and the end of the capture. It ignores its context, hence the null.
    int result = readCfg(name, node, reportFinding, nullptr).done ? 0 : 1;
    std::string printed = ::testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return result;
  }

  // Lists the points in the register's order as number=password, with ! in front when alwaysListed
  // is set, for example 1=secret;!2=other;.
  std::string pointsShown() const {
    std::string list;
    for (int32_t i = 0; i < points.count(); ++i) {
      const PointEntry* e = points[i];
      list += (e->alwaysListed ? "!" : "") + std::to_string(e->number) + "=" + e->password + ";";
    }
    return list;
  }
};

TEST_F(ConfigTest, ReadsAWholeConfiguration) {
  std::string out;
  ASSERT_EQ(read("; settings of the boss node\r\n"
                 "ADDR 2:345/67\r\n"
                 "NMAIL /fido/netmail/\r\n"
                 "PL /fido/pointlist.txt\r\n"
                 "SPL /fido/segment.txt\r\n"
                 "ATTR LKP\r\n"
                 "DAY 30\r\n"
                 "PC 2:345/1 Ivan Petrov\r\n"
                 "Point 1 secret\r\n"
                 "!Point 2 other\r\n",
                 &out),
            0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(tones.steps.size(), 0u);
  EXPECT_EQ(settings.ownAddress, (FtnAddress{2, 345, 67, 0}));
  EXPECT_STREQ(settings.netmailDir.text, "/fido/netmail/");
  EXPECT_STREQ(settings.pointListPath.text, "/fido/pointlist.txt");
  EXPECT_STREQ(settings.segmentListPath.text, "/fido/segment.txt");
  // A value given by ATTR gets an A at its end, so LKP becomes LKPA; the default LKP stays without
  // it.
  EXPECT_STREQ(settings.attrLetters.text, "LKPA");
  EXPECT_EQ(settings.activeDays, 30);
  EXPECT_EQ(settings.coordAddress, (FtnAddress{2, 345, 1, 0}));
  EXPECT_STREQ(settings.coordName.text, "Ivan Petrov");
  EXPECT_EQ(pointsShown(), "1=secret;!2=other;");
  // A configured point starts as seen today. readDat later changes the day only for points that
  // have a record, so a new point keeps this one.
  for (int32_t i = 0; i < points.count(); ++i)
    EXPECT_EQ(points[i]->lastSeen.n, testToday());
}

TEST_F(ConfigTest, DefaultsStayWithoutTheirLines) {
  ASSERT_EQ(read("ADDR 2:345/67\n"), 0);
  EXPECT_TRUE(settings.netmailDir.isNull());
  EXPECT_TRUE(settings.pointListPath.isNull());
  EXPECT_TRUE(settings.segmentListPath.isNull());
  EXPECT_STREQ(settings.attrLetters.text, "LKP");
  EXPECT_EQ(settings.activeDays, 15);
  EXPECT_EQ(settings.coordAddress, kDefaultCoordAddress);
  EXPECT_EQ(settings.coordAddress.zone, 2);
  EXPECT_STREQ(settings.coordName.text, "SysOp");
  EXPECT_TRUE(settings.logPath.isNull());
  EXPECT_EQ(points.count(), 0);
}

// Lines that are accepted, each after "ADDR 2:1/1", and what they set.
TEST_F(ConfigTest, ValueForms) {
  // DAY 4294967311 is 2^32 + 15 and gives 15; Point 65537 keeps its low 16 bits and is point 1. A
  // number ends at the first character that is no digit, so 12x is 12. A repeated DAY, NMAIL, LOG,
  // SYSOP or PC line replaces the earlier one, and a PC line without a name puts SysOp back.
  struct Case {
    const char* lines;
    const char* field;  // "own", "coord", "name", "day", "nmail", "attr", "log", "points", "sysop"
    std::string expected;
  } cases[] = {
      {"addr\t2:345/67", "own", "2:345/67"},
      {"  ADDR   2:345", "own", "2:345/0"},
      {"ADDR 2", "own", "2:0/0"},
      {"ADDR 2:345/67.8", "own", "2:345/67.8"},
      {"ADDR 2:345/67 ; the boss", "own", "2:345/67"},
      {"PC *", "coord", "-1:-1/-1.-1"},
      {"PC *", "name", "SysOp"},
      {"PC 345/67", "coord", "-2:-2/-2.-2"},
      {"PC 2:5/6   Ivan  Petrov", "name", "Ivan  Petrov"},
      {"PC 2:5/6\tIvan", "name", "Ivan"},
      {"PC 2:5/6 Ivan\nPC 2:7/8", "name", "SysOp"},
      {"PC 2:5/6 Ivan\nPC 2:7/8", "coord", "2:7/8"},
      {"DAY abc", "day", "0"},
      {"DAY -5", "day", "-5"},
      {"DAY +7 days", "day", "7"},
      {"DAY \v\f 12", "day", "12"},
      {"DAY 4294967311", "day", "15"},
      {"DAY 30\nDAY 40", "day", "40"},
      {"NMAIL /x;y", "nmail", "/x;y"},
      {"NMAIL /a b/", "nmail", "/a b/"},
      {"nmail /a/\nNMAIL /b/", "nmail", "/b/"},
      {"ATTR", "attr", "LKP"},
      {"ATTR CH", "attr", "CHA"},
      {"log /var/log/fido/nodeward.log", "log", "/var/log/fido/nodeward.log"},
      {"LOG a.log\nLOG b b.log", "log", "b b.log"},
      {"LOG", "log", ""},
      {"POINT 3 x\n!point 4 y\n!POINT 5 z", "points", "3=x;!4=y;!5=z;"},
      {"Point\t6\tpw", "points", "6=pw;"},
      {"Point 65537 pw", "points", "1=pw;"},
      {"Point 12x pw", "points", "12=pw;"},
      {"Point +12 pw", "points", "12=pw;"},
      {"Point 5    a b c", "points", "5=a b c;"},
      {"Point 5 a;b", "points", "5=a;b;"},
      {"Point 32767 123456789", "points", "32767=123456789;"},
      {"!Point 9 123456789", "points", "!9=123456789;"},
      {"Point 2 b\nPoint 1 a", "points", "2=b;1=a;"},
      {"", "sysop", "SysOp"},
      {"SYSOP Ola Nordmann", "sysop", "Ola Nordmann"},
      {"sysop\t  Ola  Nordmann ; at home", "sysop", "Ola  Nordmann ; at home"},
      {"SysOp Ola\nSYSOP Kari", "sysop", "Kari"},
      {"SYSOP", "sysop", "SysOp"},
      {"SYSOPOla", "sysop", "SysOp"},
  };
  for (const Case& c : cases) {
    // Without a fresh fixture, points and settings of an earlier case would show up in the values
    // compared below.
    SetUp();
    std::string field = c.field;
    std::string out;
    // Warnings (ATTR alone) do not change the result.
    ASSERT_EQ(read(std::string("ADDR 2:1/1\n") + c.lines + "\n", &out), 0) << c.lines << out;
    // A field that matches no name below leaves got empty, so a mistyped one fails unless the case
    // expects an empty text.
    std::string got;
    if (field == "own") got = formatAddress(settings.ownAddress);
    // PC accepts what ADDR refuses: * sets each part to -1, and an address without a zone sets
    // each part to -2.
    if (field == "coord") got = formatAddress(settings.coordAddress);
    if (field == "name") got = settings.coordName.c_str();
    if (field == "sysop") got = settings.sysOpName.c_str();
    if (field == "day") got = std::to_string(settings.activeDays);
    if (field == "nmail") got = settings.netmailDir.c_str();
    if (field == "attr") got = settings.attrLetters.c_str();
    if (field == "log") got = settings.logPath.c_str();
    if (field == "points") got = pointsShown();
    EXPECT_EQ(got, c.expected) << c.lines;
  }
}

// Every message: the configuration, what is printed, the result, how many
// signals sound.
TEST_F(ConfigTest, KeywordsOfTheNewerFeatures) {
  const Settings& settings = node.settings;
  EXPECT_EQ(settings.remindDays, 0);
  EXPECT_FALSE(settings.refuseDroppedLines);
  EXPECT_FALSE(settings.attachEachName);
  EXPECT_EQ(settings.keepDays, 0);
  ASSERT_EQ(read("ADDR 2:1/1\nDAY 30\nremind 7\nStrict On\nSPLNAME each\nKEEP 60\n"), 0);
  EXPECT_EQ(settings.remindDays, 7);
  EXPECT_TRUE(settings.refuseDroppedLines);
  EXPECT_TRUE(settings.attachEachName);
  EXPECT_EQ(settings.keepDays, 60);
  // The fixture is not set up again: both flags were turned on by the first file, and OFF and SPL
  // must leave them off.
  ASSERT_EQ(read("ADDR 2:1/1\nSTRICT OFF\nSPLNAME SPL\n"), 0);
  EXPECT_FALSE(settings.refuseDroppedLines);
  EXPECT_FALSE(settings.attachEachName);
}

TEST_F(ConfigTest, Messages) {
  // A refused number is quoted as written: 40000 becomes -25536 in 16 bits with a sign, yet the
  // message shows 40000 pw. A duplicate is found and named by the number kept, so Point 65537
  // after point 1 is reported as point 1.
  struct Case {
    const char* cfg;
    const char* out;
    int result;
    // One signal sounds for each printed line, warnings included: a bare ADDR gives two, for the
    // invalid string and for the absent address.
    int signals;
  } cases[] = {
      {"ADDR 2:345/*\n", "Invalid address 2:345/*\n", 1, 1},
      {"ADDR *\n", "Invalid address *\n", 1, 1},
      {"ADDR 2:345/67.*\n", "Invalid address 2:345/67.*\n", 1, 1},
      {"ADDR 345/67\n", "Invalid address 345/67\n", 1, 1},
      {"ADDR 2:345/67;x\n", "Invalid address 2:345/67;x\n", 1, 1},
      {"ADDR 65535:1/1\n", "Invalid address 65535:1/1\n", 1, 1},
      {"ADDR 2:65534/1\n", "Invalid address 2:65534/1\n", 1, 1},
      {"ADDR 0:345/67\n", "Your address is absent\n", 1, 1},
      {"NMAIL /x/\n", "Your address is absent\n", 1, 1},
      {"", "Your address is absent\n", 1, 1},
      {"ADDR\n", "Invalid string ADDR\nYour address is absent\n", 1, 2},
      {"ADDR 2:1/1\nNMAIL\nFoo\tbar\n", "Invalid string NMAIL\nInvalid string Foo bar\n", 0, 2},
      {"ADDR 2:1/1\nPL\t\n  SPLx y  \n", "Invalid string PL\nInvalid string SPLx y\n", 0, 2},
      {"ADDR 2:1/1\nPoint 40000 pw\n", "Invalid point 40000 pw\n", 1, 1},
      {"ADDR 2:1/1\nPoint 0 pw\n", "Invalid point 0 pw\n", 1, 1},
      {"ADDR 2:1/1\nPoint -3 pw\n", "Invalid point -3 pw\n", 1, 1},
      {"ADDR 2:1/1\n!Point abc pw\n", "Invalid point abc pw\n", 1, 1},
      {"ADDR 2:1/1\nPoint 65536 pw\n", "Invalid point 65536 pw\n", 1, 1},
      {"ADDR 2:1/1\nPoint 7\n", "Required password for point 7\n", 1, 1},
      {"ADDR 2:1/1\n!Point 7x\n", "Required password for point 7\n", 1, 1},
      {"ADDR 2:1/1\nPoint 7 abcdefghij\n", "Too long password abcdefghij for point 7\n", 1, 1},
      {"ADDR 2:1/1\n!Point 8 a b c d e f\n", "Too long password a b c d e f for point 8\n", 1, 1},
      {"ADDR 2:1/1\nPoint 3 a\n!Point 3 b\n", "Point 3 defined twice!\n", 1, 1},
      {"ADDR 2:1/1\n!Point 1 a\nPoint 65537 b\n", "Point 1 defined twice!\n", 1, 1},
      // The first fatal line ends the reading: nothing after it is looked at.
      {"Bogus\nPoint 7\nBogus again\n", "Invalid string Bogus\nRequired password for point 7\n", 1,
       2},
      {"ADDR *\nADDR 2:1/1\n", "Invalid address *\n", 1, 1},
      {"ADDR 2:1/1\nREMIND 0\n", "Invalid value REMIND 0\n", 1, 1},
      {"ADDR 2:1/1\nREMIND 7x\n", "Invalid value REMIND 7x\n", 1, 1},
      {"ADDR 2:1/1\nREMIND -3\n", "Invalid value REMIND -3\n", 1, 1},
      // At least one day before the point drops out, and so below DAY,
      // whichever line comes first.
      {"ADDR 2:1/1\nREMIND 15\n", "Invalid value REMIND 15\n", 1, 1},
      {"ADDR 2:1/1\nREMIND 30\nDAY 30\n", "Invalid value REMIND 30\n", 1, 1},
      {"ADDR 2:1/1\nREMIND 29\nDAY 30\n", "", 0, 0},
      {"ADDR 2:1/1\nSTRICT yes\n", "Invalid value STRICT yes\n", 1, 1},
      {"ADDR 2:1/1\nSPLNAME every\n", "Invalid value SPLNAME every\n", 1, 1},
      {"ADDR 2:1/1\nKEEP 0\n", "Invalid value KEEP 0\n", 1, 1},
      {"ADDR 2:1/1\nKEEP\n", "Invalid string KEEP\n", 0, 1},
  };
  // REMIND 29 before DAY 30 passes although 29 is above the default of 15 days, so the two must
  // not be compared before DAY is known. Passwords may have 9 characters; the ten of abcdefghij
  // and the eleven of a b c d e f, blanks counted, are refused.
  for (const Case& c : cases) {
    SetUp();
    std::string out;
    EXPECT_EQ(read(c.cfg, &out), c.result) << c.cfg;
    EXPECT_EQ(out, c.out) << c.cfg;
    EXPECT_EQ(tones.signals(), c.signals) << c.cfg;
  }
}

// Stands outside the tests because keepLogLine gets no context pointer. It outlasts a case, so it
// is cleared before each check.
std::vector<std::string> logged;

void keepLogLine(char mark, const char* line) {
  logged.push_back(std::string(1, mark) + line);
}

// What the log receives of each message: the printed line, except that no
// password, nor a text that may hold one, is shown.
TEST_F(ConfigTest, WhatTheLogShows) {
  // A slip in typing can put a password in the place of another word, so the log keeps the keyword
  // and, for a point, its number, with dots for the rest: PointMOONRISE is logged as Point and
  // dots. A password that is too long is logged as its length.
  struct Case {
    const char* cfg;
    const char* log;
  } cases[] = {
      {"ADDR 2:1/1\nPoint 0 Secret\n", "!Invalid point 0 ...\n"},
      {"ADDR 2:1/1\nPoint abc\n", "!Invalid point abc\n"},
      {"ADDR 2:1/1\nPoint 7 abcdefghij\n", "!Too long password (10 characters) for point 7\n"},
      {"ADDR 2:1/1\nPiont 7 Secret\n", "!Invalid string Piont ...\n"},
      // The point list's form, or no blank at all: only the keyword.
      {"ADDR 2:1/1\nPoint,1,MOONRISE\n", "!Invalid string Point ...\n"},
      {"ADDR 2:1/1\n!point,1,MOONRISE\n", "!Invalid string !point ...\n"},
      {"ADDR 2:1/1\nPointMOONRISE\n", "!Invalid string Point ...\n"},
      {"ADDR 2:1/1\nPoint ,1,MOONRISE\n", "!Invalid point ...\n"},
      {"ADDR 2:1/1\nPoint -3,MOONRISE\n", "!Invalid point -3 ...\n"},
      {"ADDR 2:1/1\nNMAIL\n", "!Invalid string NMAIL\n"},
      {"ADDR 2:1/1\nPoint 7\n", "!Required password for point 7\n"},
      {"ADDR *\n", "!Invalid address *\n"},
  };
  setReportLog(keepLogLine);
  for (const Case& c : cases) {
    SetUp();
    logged.clear();
    read(c.cfg);
    // Comparing the whole vector also catches an extra log line. Cases that are not about ADDR
    // therefore begin with a valid one, which keeps the absent address out of the log.
    EXPECT_EQ(logged, std::vector<std::string>{c.log}) << c.cfg;
  }
  // The system's reason for a file that cannot be opened.
  logged.clear();
  // No file may have this name, though the loop has just written some: the test relies on
  // scratchPath giving a new name at each call.
  std::string path = scratchPath(".cfg");
  DosStr name(path.c_str());
  ::testing::internal::CaptureStdout();
  readCfg(name, node, reportFinding, nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Can not open config " + path + "\n");
  EXPECT_EQ(logged, std::vector<std::string>{"!Can not open config " + path +
                                             ": No such file or directory\n"});
  // Taken out again so that later tests do not add to logged. The checks above are EXPECT, which
  // do not return early and skip this line.
  setReportLog(nullptr);
}

TEST_F(ConfigTest, MissingFile) {
  std::string path = scratchPath(".cfg");
  DosStr name(path.c_str());
  ::testing::internal::CaptureStdout();
  // readCfg is called directly because read() would create the file. EXPECT lets the test go on
  // and end the capture even when the outcome is wrong.
  EXPECT_FALSE(readCfg(name, node, reportFinding, nullptr).done);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Can not open config " + path + "\n");
  EXPECT_EQ(tones.signals(), 1);
}

TEST_F(ConfigTest, StateAfterAFatalLineIsWhatCameBefore) {
  // Point 2 has no password, which is fatal. Point 1 and DAY 3 stay, as nothing is rolled back;
  // DAY 9 and point 3 are not reached.
  ASSERT_EQ(read("ADDR 2:1/1\nPoint 1 a\nDAY 3\nPoint 2\nDAY 9\nPoint 3 c\n"), 1);
  EXPECT_EQ(pointsShown(), "1=a;");
  EXPECT_EQ(settings.activeDays, 3);
}

// The semicolon and 2046 x fill a piece of 2047 characters exactly, so the next piece begins at
// ADDR and is read as a keyword line.
TEST_F(ConfigTest, LongLinesArriveInPiecesOf2047) {
  // The first piece is a comment; the rest of the same line is read as a line
  // of its own.
  std::string line = ";" + std::string(2046, 'x') + "ADDR 2:5/6";
  std::string out;
  ASSERT_EQ(read(line + "\r\n", &out), 0) << out;
  EXPECT_EQ(settings.ownAddress, (FtnAddress{2, 5, 6, 0}));

  // One character less, and the address is inside the comment.
  SetUp();
  // Now the A still fits into the first piece, and the rest, DDR 2:5/6, matches no keyword. The
  // fresh fixture holds no own address, so the reading ends not done.
  line = ";" + std::string(2045, 'x') + "ADDR 2:5/6";
  EXPECT_EQ(read(line + "\r\n", &out), 1);
  EXPECT_EQ(out, "Invalid string DDR 2:5/6\nYour address is absent\n");
}

TEST_F(ConfigTest, NulEndsTheLineText) {
  std::string cfg = "ADDR 2:1/1\nPoint 5 ab";
  // Appended on its own, since a literal passed as a C string would end at the NUL. If the rest of
  // the line were read, the password would have 2 + 14 = 16 characters and be refused.
  cfg += '\0';
  cfg += "cdefghijklmnop\nPoint 6 cd\n";
  std::string out;
  ASSERT_EQ(read(cfg, &out), 0) << out;
  EXPECT_EQ(pointsShown(), "5=ab;6=cd;");
}

TEST_F(ConfigTest, AllPointsOfANode) {
  std::string cfg = "ADDR 2:1/1\n";
  for (int n = kMaxPointNumber; n >= 1; --n)
    cfg += "Point " + std::to_string(n) + " p\n";
  ASSERT_EQ(read(cfg), 0);
  // The file counts down, so index i must hold kMaxPointNumber - i: the register keeps the file's
  // order, and findPoint has to reach that very entry by its number.
  ASSERT_EQ(points.count(), kMaxPointNumber);
  for (int32_t i = 0; i < points.count(); ++i) {
    ASSERT_EQ(points[i]->number, kMaxPointNumber - i);
    ASSERT_EQ(points.findPoint(kMaxPointNumber - i), points[i]);
  }
}

// Hands every member of settings to fn. The binding names each member, so it
// stops building when one is added: the new member is then either named here
// and, when it is a path (a DosStr), walked by forEachConfiguredPath, or the
// case below fails.
template <typename Fn>
void forEachSetting(Settings& settings, Fn fn) {
  // The names are bound by position, so they have to follow the order of the members in Settings.
  // With auto& they are the members themselves, whose addresses a caller can take.
  auto& [netmailDir, pointListPath, segmentListPath, ownAddress, coordAddress, coordName,
         attrLetters, activeDays, logPath, sysOpName, remindDays, refuseDroppedLines,
         attachEachName, keepDays] = settings;
  fn(netmailDir);
  fn(pointListPath);
  fn(segmentListPath);
  fn(ownAddress);
  fn(coordAddress);
  fn(coordName);
  fn(attrLetters);
  fn(activeDays);
  fn(logPath);
  fn(sysOpName);
  fn(remindDays);
  fn(refuseDroppedLines);
  fn(attachEachName);
  fn(keepDays);
}

// Keeps what a callback was shown. The address of the setting is held, not its text, to tell which
// member it is and to see its value after a later read; the Settings must live that long.
struct WalkedPath {
  std::string keyword;
  const DosStr* value;
  bool tempFilesBeside;
};

std::vector<WalkedPath> walkedPaths(const Settings& settings) {
  std::vector<WalkedPath> walked;
  // ConfiguredPathFn is a plain function pointer, so the lambda captures nothing and reaches the
  // vector through context.
  forEachConfiguredPath(
      settings,
      [](const ConfiguredPath& path, void* context) {
        static_cast<std::vector<WalkedPath>*>(context)->push_back(
            {path.keyword, &path.value, path.tempFilesBeside});
      },
      &walked);
  return walked;
}

// The root-run check and the sweep of temporary files see the node's paths
// only through forEachConfiguredPath: every path setting is walked, once,
// and the keyword it is walked with is the one whose line fills it.
TEST_F(ConfigTest, EveryPathSettingIsWalkedWithItsKeyword) {
  std::vector<WalkedPath> walked = walkedPaths(settings);
  std::vector<const DosStr*> pathSettings;
  // The members differ in type, so the lambda is generic; if constexpr drops the push where the
  // member is no DosStr and it would not compile.
  forEachSetting(settings, [&](auto& member) {
    if constexpr (std::is_same_v<std::decay_t<decltype(member)>, DosStr>)
      pathSettings.push_back(&member);
  });
  // Equal counts, together with one sighting of each setting, also rule out a walked path that is
  // no member of settings.
  ASSERT_EQ(walked.size(), pathSettings.size());
  for (const DosStr* setting : pathSettings) {
    int seen = 0;
    for (const WalkedPath& path : walked)
      seen += path.value == setting;
    EXPECT_EQ(seen, 1) << "a path setting walked " << seen << " times";
  }

  // Each keyword brings its own trailing blank. The paths are numbered so that two keywords mixed
  // up would show as /node/path1 in place of /node/path0.
  std::string cfg = "ADDR 2:345/67\r\n";
  for (size_t i = 0; i < walked.size(); ++i)
    cfg += walked[i].keyword + "/node/path" + std::to_string(i) + "\r\n";
  std::string out;
  ASSERT_EQ(read(cfg, &out), 0) << out;
  EXPECT_EQ(out, "");
  // The pointers were taken before the read and refer to the members themselves, so they show what
  // the read stored.
  for (size_t i = 0; i < walked.size(); ++i)
    EXPECT_EQ(walked[i].value->c_str(), "/node/path" + std::to_string(i)) << walked[i].keyword;
}

}  // namespace
}  // namespace nw
