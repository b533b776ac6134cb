/*
 * Tests the SegmentChecker by handing it small point lists as text and comparing the findings that
 * reach its callback. checkLines splits a text into numbered lines and picks the checker's method
 * for each by its prefix; collect stores each finding, and findingsOf runs both around a fresh
 * checker. Most Point lines start from one clean set of fields with a field or two replaced, so a
 * finding can be laid to what was replaced. A table holds good and bad texts for the rules, and
 * the other tests cover numbering, counts, order, the filter's real output and random bytes.
 */
#include "driver/segment_check.h"

#include "base/chars.h"
#include "base/day_number.h"
#include "driver/segment_filter.h"
#include "register/point_table.h"
#include "testing/memory_stream_testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace nw {
namespace {

// A finding that outlives the callback: line is a string of its own, because the view in
// SegmentFinding is valid during the call only. collect fills the members by position, so their
// order here must match its braces.
struct Seen {
  int64_t lineNumber;
  int point;
  FindingSeverity severity;
  SegmentRule rule;
  std::string line;
};

struct Collected {
  std::vector<Seen> findings;
};

// Has the signature of SegmentFindingFn. The context must be the address of a Collected, as the
// cast is unchecked; findings are kept in the order in which the checker makes them.
void collect(const SegmentFinding& finding, void* context) {
  static_cast<Collected*>(context)->findings.push_back({finding.lineNumber, finding.point,
                                                        finding.severity, finding.rule,
                                                        std::string(finding.line)});
}

// The Boss lines of the tests spell this node as 2:345/67. If it changes, they must change with
// it, or each of them gives kBossOtherNode on top of what the test expects.
constexpr FtnAddress kOwn{2, 345, 67, 0};

// Points 1 to 9 are configured.
PointNumberSet configuredOneToNine() {
  PointNumberSet points;
  // Number n is bit n of the set. 10 and up stay clear, and the tests rely on that: ",12,..." must
  // give no finding where ",7,..." gives kOtherFormatPoint.
  for (size_t n = 1; n <= 9; ++n)
    points.set(n);
  return points;
}

// Hands each line of text (lines end with "\n") to the checker as the scan
// of the point list would: a line that begins with "Boss," or "Point," (in
// any case) as a kept line, any other as a dropped one.
void checkLines(SegmentChecker& checker, const std::string& text, int64_t firstNumber = 1) {
  std::istringstream lines(text);
  std::string line;
  int64_t number = firstNumber;
  while (std::getline(lines, line)) {
    // getline takes off the "\n" only, so the "\r" of a CRLF end goes here. Just one is removed,
    // and only at the end: a "\r" inside a field, as in "Moon\rrise", still reaches the checker as
    // a control byte.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string lead;
    // Six characters are enough for the longer prefix, "point,". A shorter line gives a shorter
    // lead, which matches neither prefix unless it is exactly "boss,", the line with an empty
    // address.
    for (char c : line.substr(0, 6))
      lead += foldLower(c);
    if (lead.compare(0, 5, "boss,") == 0) {
      checker.checkBossLine(number, line.data(), line.size());
    } else if (lead == "point,") {
      checker.checkPointLine(number, line.data(), line.size());
    } else {
      // Empty lines come here too, with length 0, as do lines with blanks or a byte-order mark
      // before the prefix, since the prefix is looked for at the first byte only.
      checker.checkDroppedLine(number, line.data(), line.size());
    }
    // Dropped lines count as well, so that a finding names the line's place in the whole text and
    // not its place among the kept lines.
    ++number;
  }
}

std::vector<Seen> findingsOf(const std::string& text) {
  // The checker holds a reference to this set and the address of seen, so both are declared before
  // it and are destroyed after it.
  PointNumberSet configured = configuredOneToNine();
  Collected seen;
  SegmentChecker checker(kOwn, configured, collect, &seen);
  checkLines(checker, text);
  return seen.findings;
}

// One line of text for each finding, added to the failure messages so that an unexpected finding
// is shown by its rule and line and not just by a wrong count.
std::string describe(const std::vector<Seen>& findings) {
  std::string text;
  for (const Seen& f : findings)
    text += "  line " + std::to_string(f.lineNumber) + ": " + ruleText(f.rule) + "\n";
  return text;
}

// A clean point line, with the fields given in place of its own.
struct PointFields {
  std::string number = "1";
  std::string name = "Moonrise_Point";
  std::string location = "Bergen_Norway";
  std::string sysop = "Ola_Nordmann";
  // The phone and the speed below belong together: without a listed phone any standard speed other
  // than 300 gives kUnlistedSpeed, so a test that raises the speed must also give a phone.
  std::string phone = "-Unpublished-";
  std::string speed = "300";
  std::string flags = "MO";
};

std::string pointLine(const PointFields& f) {
  std::string line = "Point," + f.number + "," + f.name + "," + f.location + "," + f.sysop + "," +
                     f.phone + "," + f.speed;
  // Empty flags leave out their comma too. Otherwise withFlags("") would end in a comma and break
  // kTrailingComma, where the table needs it as a clean line of seven fields.
  if (!f.flags.empty()) line += "," + f.flags;
  return line;
}

std::string withFlags(const std::string& flags) {
  PointFields f;
  f.flags = flags;
  return pointLine(f);
}

// The default speed of 300 is accepted with a listed phone as well as without one, so a row that
// varies only the phone can break only a phone rule.
std::string withPhone(const std::string& phone, const std::string& speed = "300") {
  PointFields f;
  f.phone = phone;
  f.speed = speed;
  return pointLine(f);
}

std::string withName(const std::string& name) {
  PointFields f;
  f.name = name;
  return pointLine(f);
}

std::string withSysop(const std::string& sysop) {
  PointFields f;
  f.sysop = sysop;
  return pointLine(f);
}

std::string withNumber(const std::string& number) {
  PointFields f;
  f.number = number;
  return pointLine(f);
}

// A clean point line of exactly length characters.
std::string pointLineOfLength(size_t length) {
  // Measures the line with an empty name, which is 56 characters, and fills the name with the
  // rest: for 157 it takes 101 letters N. The length must be at least 56, since the subtraction is
  // unsigned and would wrap to a huge count.
  std::string line = withName("");
  return withName(std::string(length - line.size(), 'N'));
}

const std::string kClean = pointLine(PointFields());
// Names for the values of RuleCase::underOwnBoss, so that a row of the table reads kAlone and not
// a bare false.
constexpr bool kUnderOwnBoss = true;
constexpr bool kAlone = false;

// For each rule, lines that keep it and lines that break it (the last line
// of the bad text breaks it, and nothing else does). The text of a row
// follows the node's own Boss line unless the row says kAlone.
struct RuleCase {
  SegmentRule rule;
  std::string good;
  std::string bad;
  // Rows that test the Boss line itself stand alone. So must the row for kPointBeforeBoss, because
  // a Boss line put before its bad text would remove the very fault it shows.
  bool underOwnBoss = kUnderOwnBoss;
};

// Each bad text must give exactly one finding, so the rows also fix which rule gives way to
// another. A line of 256 characters gives kLineTooLong without kLineLong, an empty phone gives
// kEmptyField without kPhoneMalformed, and the three bytes of a byte-order mark give
// kByteOrderMark without kHighByte.
const std::vector<RuleCase>& ruleCases() {
  // Many rows stand on both sides of a limit: 157 and 158 characters for a line, 36 and 37 for a
  // SysOp name, 32 and 33 for a user flag, and 29 and 30 for a phone ("1-" and 27 or 28 digits). A
  // change of a limit in the checker needs its row moved too.
  static const std::vector<RuleCase> cases = {
      {SegmentRule::kPointBeforeBoss, "Boss,2:345/67\n" + kClean, kClean, kAlone},
      {SegmentRule::kBossMalformed, "Boss,2:345/67", "Boss,2:0/67", kAlone},
      {SegmentRule::kBossMalformed, "BOSS,02:345/67", "Boss,0:345/67", kAlone},
      {SegmentRule::kBossMalformed, "Boss,2:345/67", "Boss,2:345", kAlone},
      {SegmentRule::kBossMalformed, "Boss,2:345/67", "Boss,", kAlone},
      {SegmentRule::kBossMalformed, "Boss,2:345/67", "Boss,2:345/67x", kAlone},
      {SegmentRule::kBossMalformed, "Boss,2:345/67", "Boss,2:345/67,CM", kAlone},
      {SegmentRule::kBossMalformed, "Boss,2:345/67", "Boss,2:345/67.1", kAlone},
      {SegmentRule::kBossMalformed, "Boss,2:345/67", "Boss,2:32768/67", kAlone},
      {SegmentRule::kBossMalformed, "Boss,2:345/67", "Boss,2:345/-1", kAlone},
      {SegmentRule::kBossPointSuffix, "Boss,2:345/67", "Boss,2:345/67.0", kAlone},
      // Node 0, a host, is a valid Boss; here it is another node.
      {SegmentRule::kBossOtherNode, "Boss,2:345/67", "Boss,2:345/0", kAlone},
      {SegmentRule::kBossOtherNode, "Boss,2:345/67", "Boss,1:345/67", kAlone},
      {SegmentRule::kOtherFormatPoint, ",12,Far_Point,Oslo,Per_Vik,-Unpublished-,300",
       ",7,Lantern,Os_Norway,Jon_Dahl,-Unpublished-,300,MO"},
      {SegmentRule::kOtherFormatPoint, "Host,345,Harbour_Net,Bergen,Ivar,47-55-000000,9600,CM",
       "  ,9,Lantern,Os_Norway,Jon_Dahl,-Unpublished-,300\r"},
      {SegmentRule::kTooFewFields, kClean,
       "Point,1,Moonrise_Point,Bergen_Norway,Ola_Nordmann,-Unpublished-"},
      {SegmentRule::kEmptyField, withFlags("MO,XA"), withFlags("MO,,XA")},
      {SegmentRule::kEmptyField, kClean, withPhone("")},
      {SegmentRule::kEmptyField, kClean, withPhone("-Unpublished-", "")},
      {SegmentRule::kEmptyField, kClean, withNumber("")},
      {SegmentRule::kTrailingComma, kClean, kClean + ","},
      {SegmentRule::kTrailingComma, withFlags(""), withFlags("") + ","},
      {SegmentRule::kTrailingComma, "Boss,2:345/67", "Boss,2:345/67,", kAlone},
      {SegmentRule::kLineLong, pointLineOfLength(157), pointLineOfLength(158)},
      {SegmentRule::kLineTooLong, pointLineOfLength(157), pointLineOfLength(256)},
      {SegmentRule::kLineTooLong, kClean, pointLineOfLength(2047)},
      {SegmentRule::kBlankInField, withName("Moon_rise"), withName("Moon rise")},
      {SegmentRule::kTabInField, kClean, withName("Moon\trise")},
      {SegmentRule::kControlByte, kClean, withName("Moon\x01rise")},
      {SegmentRule::kControlByte, kClean, withName("Moon\rrise")},
      {SegmentRule::kControlByte, kClean, withName("Moonrise\x7F")},
      {SegmentRule::kHighByte, withName("Moonrise~"), withName("M\xC3\xB8nrise")},
      {SegmentRule::kHighByte, kClean, withName("\xEF\xBB")},
      {SegmentRule::kByteOrderMark, kClean, withName("\xEF\xBB\xBFMoonrise")},
      // A mark before a kept line's prefix makes the filter drop the line.
      {SegmentRule::kByteOrderMark, "\xEF\xBB\xBF; Point list of 2:345/67",
       "\xEF\xBB\xBF" + kClean},
      {SegmentRule::kByteOrderMark, "\xEF\xBB\xBF" + withNumber("12"),
       "\xEF\xBB\xBF"
       "Boss,2:345/67",
       kAlone},
      {SegmentRule::kNumberMalformed, withNumber("007"), withNumber("0")},
      {SegmentRule::kNumberMalformed, withNumber("32767"), withNumber("32768")},
      {SegmentRule::kNumberMalformed, withNumber("7"), withNumber("+7")},
      {SegmentRule::kNumberMalformed, withNumber("7"), withNumber("7x")},
      {SegmentRule::kNumberMalformed, withNumber("7"), withNumber("1234567890123")},
      {SegmentRule::kNumberTwice, kClean + "\n" + withNumber("2"), kClean + "\n" + kClean},
      // Each Boss line starts the numbers anew.
      {SegmentRule::kNumberTwice, kClean + "\nBoss,2:345/67\n" + kClean,
       kClean + "\nBoss,2:345/67\n" + withNumber("2") + "\n" + kClean + "\n" + withNumber("2")},
      {SegmentRule::kEmptyName, kClean, withName("")},
      {SegmentRule::kEmptyName, kClean,
       "Point,1,Moonrise_Point,,Ola_Nordmann,-Unpublished-,300,MO"},
      {SegmentRule::kEmptyName, kClean, withSysop("")},
      {SegmentRule::kSysopTooLong, withSysop(std::string(36, 'S')),
       withSysop(std::string(37, 'S'))},
      {SegmentRule::kPhoneMalformed, withPhone("1-2"), withPhone("12")},
      {SegmentRule::kPhoneMalformed, withPhone("7-095-123-4567"), withPhone("-7-095-123")},
      {SegmentRule::kPhoneMalformed, withPhone("7-095-123-4567"), withPhone("7-095-123-")},
      {SegmentRule::kPhoneMalformed, withPhone("7-095-123-4567"), withPhone("7--095-123")},
      {SegmentRule::kPhoneMalformed, withPhone("7-095-123-4567"), withPhone("7-095-12a")},
      {SegmentRule::kPhoneMalformed, withPhone("7-095-123-4567"), withPhone("+7-095-123")},
      {SegmentRule::kPhoneMalformed, withPhone("1-2"), withPhone("1-")},
      {SegmentRule::kPhoneMalformed, withPhone("1-" + std::string(27, '2')),
       withPhone("1-" + std::string(28, '2'))},
      {SegmentRule::kPhoneMalformed, withPhone("000-192-168-1-1"), withPhone("000-192.168.1.1")},
      {SegmentRule::kPhoneMalformed, withPhone("-Unpublished-"), withPhone("Unpublished")},
      {SegmentRule::kPhoneMalformed, withPhone("-Unpublished-"), withPhone("-Unpublished")},
      {SegmentRule::kUnpublishedCase, withPhone("-Unpublished-"), withPhone("-UNPUBLISHED-")},
      {SegmentRule::kUnpublishedCase, withPhone("-Unpublished-"), withPhone("-unpublished-")},
      {SegmentRule::kSpeedUnknown, withPhone("7-095-123-4567", "9600"),
       withPhone("7-095-123-4567", "9601")},
      {SegmentRule::kSpeedUnknown, withPhone("7-095-123-4567", "1200"),
       withPhone("7-095-123-4567", "01200")},
      {SegmentRule::kSpeedUnknown, withPhone("7-095-123-4567", "4800"),
       withPhone("7-095-123-4567", "57600")},
      {SegmentRule::kSpeedUnknown, kClean, withPhone("-Unpublished-", "300bps")},
      {SegmentRule::kSpeedAbove9600, withPhone("7-095-123-4567", "2400"),
       withPhone("7-095-123-4567", "14400")},
      // The older standard's 38400 is taken as the other speeds above 9600.
      {SegmentRule::kSpeedAbove9600, withPhone("7-095-123-4567", "9600"),
       withPhone("7-095-123-4567", "38400")},
      {SegmentRule::kUnlistedSpeed, withPhone("-Unpublished-", "300"),
       withPhone("-Unpublished-", "9600")},
      {SegmentRule::kUnlistedSpeed, withPhone("7-095-123-4567", "9600"),
       withPhone("-Unpublished-", "1200")},
      {SegmentRule::kFlagTwice, withFlags("MO,V34,XA"), withFlags("MO,V34,MO")},
      // Several IBN and INA flags are legal when their values differ.
      {SegmentRule::kFlagTwice,
       withFlags("INA:a.example,INA:b.example,IBN:a.example,IBN:b.example"),
       withFlags("IBN:a.example,IBN:a.example")},
      {SegmentRule::kFlagTwice, withFlags("Tab,TAB,U,PNT,ABC"), withFlags("U,PNT,ABC,PNT")},
      {SegmentRule::kUTwice, withFlags("MO,U,PNT"), withFlags("MO,U,PNT,U,ABC")},
      {SegmentRule::kUserFlagLong, withFlags("U," + std::string(32, 'F')),
       withFlags("U," + std::string(33, 'F'))},
      {SegmentRule::kCmWithT, withFlags("CM,XA"), withFlags("CM,Tab")},
      {SegmentRule::kCmWithT, withFlags("Tab,XA,TABC,CM1"), withFlags("TAB,MO,cm")},
      {SegmentRule::kManyXFlags, withFlags("XA,XY,V34"), withFlags("XA,V34,XX")},
      {SegmentRule::kManyXFlags, withFlags("XW,MO"), withFlags("XB,XC,XP,XR")},
      {SegmentRule::kIpFlagMalformed, withFlags("IBN"), withFlags("IBN:")},
      {SegmentRule::kIpFlagMalformed, withFlags("IBN:host.example.org"), withFlags("IBN:host:")},
      {SegmentRule::kIpFlagMalformed, withFlags("IBN:24555"), withFlags("IBN:0")},
      {SegmentRule::kIpFlagMalformed, withFlags("IBN:host.example:24555"),
       withFlags("IBN:host.example:65536")},
      {SegmentRule::kIpFlagMalformed, withFlags("ibn:f.example"),
       withFlags("IBN:host.example:2:x")},
      {SegmentRule::kIpFlagMalformed, withFlags("IBN:[2001:db8::1]"), withFlags("IBN:2001:db8::1")},
      {SegmentRule::kIpFlagMalformed, withFlags("IBN:[2001:db8::1]:24555"),
       withFlags("IBN:[2001:db8::1")},
      {SegmentRule::kIpFlagMalformed, withFlags("IBN:[::ffff:192.0.2.1]"),
       withFlags("IBN:[2001:db8::1]x")},
      {SegmentRule::kIpFlagMalformed, withFlags("IBN:[::1]"), withFlags("IBN:[1:2]")},
      {SegmentRule::kIpFlagMalformed, withFlags("IBN:192.0.2.1"), withFlags("IBN:192.0.2.256")},
      {SegmentRule::kIpFlagMalformed, withFlags("IBN:a-b.example"), withFlags("IBN:a_b.example")},
      {SegmentRule::kIpFlagMalformed, withFlags("IBN:a.example"), withFlags("IBN:a..example")},
      {SegmentRule::kIpFlagMalformed, withFlags("INA:192.0.2.1,IBN,ITN,IFC,IFT,IVM"),
       withFlags("INA")},
      {SegmentRule::kIpFlagMalformed, withFlags("INA:host.example"), withFlags("INA:24554")},
      {SegmentRule::kIpFlagMalformed, withFlags("INA:host.example"),
       withFlags("INA:host.example:24554")},
      {SegmentRule::kIpFlagMalformed, withFlags("U,PNT,IBN:a.example"), withFlags("U,PNT,ITN:")},
      {SegmentRule::kIpDefaultPort, withFlags("IBN:24555"), withFlags("IBN:24554")},
      {SegmentRule::kIpDefaultPort, withFlags("IBN:host.example"),
       withFlags("IBN:host.example:24554")},
      {SegmentRule::kIpDefaultPort, withFlags("IFC:60180"), withFlags("IFC:60179")},
      {SegmentRule::kIpDefaultPort, withFlags("IFT:2121"), withFlags("IFT:21")},
      {SegmentRule::kIpDefaultPort, withFlags("ITN:host.example:2323"),
       withFlags("ITN:host.example:23")},
      {SegmentRule::kIpDefaultPort, withFlags("IVM:3142"), withFlags("IVM:3141")},
      {SegmentRule::kIpDefaultPort, withFlags("IBN:[::1]"), withFlags("IBN:[::1]:24554")},
  };
  return cases;
}

// The rules that the coordinator's software warns of; the others drop the
// line or refuse the segment.
const std::set<SegmentRule> kWarnings = {
    SegmentRule::kBossPointSuffix, SegmentRule::kBossOtherNode, SegmentRule::kOtherFormatPoint,
    SegmentRule::kTrailingComma,   SegmentRule::kLineLong,      SegmentRule::kUnpublishedCase,
    SegmentRule::kSpeedAbove9600,  SegmentRule::kUnlistedSpeed, SegmentRule::kFlagTwice,
    SegmentRule::kUTwice,          SegmentRule::kUserFlagLong,  SegmentRule::kCmWithT,
    SegmentRule::kManyXFlags,      SegmentRule::kIpDefaultPort,
};

// The number of the last line, counted from 1, for a text that does not end in "\n": two line ends
// make three lines. With a line end at the very end the result would be one more than checkLines
// ever reaches.
int64_t lineCount(const std::string& text) {
  int64_t lines = 1;
  for (char c : text)
    lines += c == '\n';
  return lines;
}

TEST(SegmentCheckTest, EachRuleKeptByItsGoodLinesAndBrokenByItsBadLine) {
  std::set<SegmentRule> covered;
  for (const RuleCase& c : ruleCases()) {
    std::string head = c.underOwnBoss ? "Boss,2:345/67\n" : "";
    SCOPED_TRACE(std::string(ruleText(c.rule)) + ", bad text:\n" + head + c.bad);
    covered.insert(c.rule);
    // Good and bad texts get the same head and a fresh checker each, so no number or Boss line is
    // carried from one to the other.
    std::vector<Seen> good = findingsOf(head + c.good);
    EXPECT_TRUE(good.empty()) << "good text:\n" << head + c.good << "\n" << describe(good);
    std::vector<Seen> bad = findingsOf(head + c.bad);
    // An assertion and not an expectation, because the lines below read bad[0]. It ends the whole
    // test at the first row that fails it.
    ASSERT_EQ(bad.size(), 1u) << describe(bad);
    EXPECT_EQ(bad[0].rule, c.rule) << describe(bad);
    EXPECT_EQ(bad[0].lineNumber, lineCount(head + c.bad));
    // The expected severity comes from the set written out above and not from severityOf, so both
    // the finding and severityOf are held to an independent list. A rule that changes severity
    // must be moved in that set.
    FindingSeverity expected =
        kWarnings.count(c.rule) ? FindingSeverity::kWarning : FindingSeverity::kFatal;
    EXPECT_EQ(bad[0].severity, expected);
    EXPECT_EQ(severityOf(c.rule), expected);
  }
  // Makes a new rule fail here until it has a row. The count is taken from the last enumerator,
  // kIpDefaultPort, so a rule added after that one is seen only if kSegmentRuleCount is changed
  // with it.
  for (int rule = 0; rule < kSegmentRuleCount; ++rule) {
    EXPECT_TRUE(covered.count(static_cast<SegmentRule>(rule)))
        << "no case for " << ruleText(static_cast<SegmentRule>(rule));
    EXPECT_STRNE(ruleText(static_cast<SegmentRule>(rule)), "");
  }
}

// Lines of real point lists, each clean by every rule.
TEST(SegmentCheckTest, RealWorldLinesGiveNoFinding) {
  // Several lines come close to a rule without breaking it. Point 6 has IBN and IBN:24555, which
  // are not the same whole flag; point 7 has a T flag but no CM; point 5 writes an IP address as a
  // phone of digits and dashes and keeps to speed 300.
  const std::string list =
      "Boss,2:345/67\n"
      "Point,1,Moonrise_Point,Bergen_Norway,Ola_Nordmann,-Unpublished-,300,MO\n"
      "Point,2,Tide_Table,Askoy_Norway,Kari_Hansen,47-55-123456,9600,V34,V42B,XA\n"
      "Point,3,Station_Zero,Moscow_Russia,Ivan_Petrov,7-095-123-4567,9600,CM,XX,V32B,V42B,U,PNT\n"
      "Point,4,Night_Owl,Helsinki_Finland,Pekka_Virtanen,-Unpublished-,300,IBN:owl.example.fi\n"
      "Point,5,Binkp_Only,Hamburg_Germany,Hans_Mueller,000-192-0-2-1,300,CM,IBN:192.0.2.1,"
      "ITN:192.0.2.1:2323\n"
      "Point,6,Six_Node,Prague_Czechia,Jan_Novak,-Unpublished-,300,INA:six.example.cz,IBN,IFC,"
      "IBN:24555\n"
      "Point,7,Seventh,Warsaw_Poland,Piotr_Kowalski,48-22-1234567,2400,XA,Tuv,U,ENC,NEC:345/67\n"
      "Point,8,Ipv6_Point,Oslo_Norway,Lars_Berg,-Unpublished-,300,IBN:[2001:db8::8]:24560\n"
      "Point,32767,Last_Point,Tallinn_Estonia,Eva_Tamm,372-6-123456,1200,XW,MO\n"
      "Boss,2:5020/0\n"  // node 0 with points: valid, another node's (a warning)
      ";A comment that the filter drops\n"
      "Host,345,Harbour_Net,Bergen_Norway,Ivar_Listkeeper,47-55-000000,9600,CM,XA\n"
      ",12,Unconfigured,Oslo,Per_Vik,-Unpublished-,300\n";
  std::vector<Seen> findings = findingsOf(list);
  // The only finding is the one for "Boss,2:5020/0". The three lines after it are dropped ones,
  // and number 12 is not configured, so they add nothing.
  ASSERT_EQ(findings.size(), 1u) << describe(findings);
  EXPECT_EQ(findings[0].rule, SegmentRule::kBossOtherNode);
}

// The lines that the example node's point list would put in a segment: the
// SysOp copies them, so they give no finding.
TEST(SegmentCheckTest, ExampleNodePointList) {
  std::ifstream file(NODEWARD_SOURCE_DIR "/examples/node/pointlist.txt", std::ios::binary);
  // Without this a missing file would read as an empty text, which has no findings, and the test
  // would pass without having checked a line.
  ASSERT_TRUE(file);
  std::stringstream text;
  text << file.rdbuf();
  // Pairs of line number and rule, so that a failure shows where in the example file the finding
  // is and not only that there is one.
  std::vector<std::pair<int64_t, SegmentRule>> found;
  for (const Seen& f : findingsOf(text.str()))
    found.push_back({f.lineNumber, f.rule});
  // The example has no finding: its lines are the ones to copy.
  const std::vector<std::pair<int64_t, SegmentRule>> present;
  EXPECT_EQ(found, present);
}

// The check judges the segment's lines as the filter writes them: trimmed,
// a tab made a blank (a blank inside a field), a NUL ending the line.
TEST(SegmentCheckTest, JudgesTheLinesThatTheFilterWrites) {
  // An array and not a pointer, so that sizeof gives the full length with the NUL in the fourth
  // line; a length found by strlen would stop there.
  const char list[] =
      "  Boss,2:345/67  \r\n"
      "\tPoint,1,Moonrise,Bergen,Ola,-Unpublished-,300,MO \t\r\n"
      "Point,2,Tide\tTable,Askoy,Kari,-Unpublished-,300\r\n"
      "Point,3,Anchor,Bergen,Per,-Unpublished-,300,MO\0 ignored \r\n"
      "Point,5,Gull,Sotra,Anne,-Unpublished-,300,XA,\r\n";
  PointRegister points;
  for (int16_t n : {1, 2, 3, 5})
    points.addPoint(points.newPoint(n, true, "secret", DayNumber(0)));
  // Less one for the NUL that ends the literal; the NUL inside the list is passed on to the
  // filter.
  FILE* in = streamOf(std::string(list, sizeof list - 1));
  FILE* out = std::tmpfile();
  ASSERT_TRUE(in && out);
  ListScan scan;
  ASSERT_TRUE(scanPointList(points, {0, 0}, in, out, ListLineWatch(), scan).done);
  // The position after the filter's last write is the size of the segment.
  std::string segment(static_cast<size_t>(std::ftell(out)), '\0');
  // Needed for more than going back to the start: a stream open for both must be repositioned
  // between writing and reading.
  std::rewind(out);
  ASSERT_EQ(std::fread(&segment[0], 1, segment.size(), out), segment.size());
  std::fclose(in);
  std::fclose(out);
  std::vector<Seen> findings = findingsOf(segment);
  ASSERT_EQ(findings.size(), 2u) << describe(findings) << segment;
  EXPECT_EQ(findings[0].lineNumber, 3);
  // The tab in "Tide\tTable" is a blank by the time the checker sees it, hence kBlankInField and
  // not kTabInField.
  EXPECT_EQ(findings[0].rule, SegmentRule::kBlankInField);
  EXPECT_EQ(findings[0].line, "Point,2,Tide Table,Askoy,Kari,-Unpublished-,300");
  EXPECT_EQ(findings[1].lineNumber, 5);
  EXPECT_EQ(findings[1].rule, SegmentRule::kTrailingComma);
}

// A finding names the line of the point list, the point the line is kept
// by (0 for a Boss line), and the line; each rule once for a line, the
// others as they are met.
TEST(SegmentCheckTest, FindingNamesLinePointAndText) {
  // The Point line breaks three rules, and its name has two blanks that must give one finding. Its
  // number "7x" is malformed, yet the findings still carry point 7, read from the leading digits.
  const std::string list =
      "Boss,2:345/67.0\n"
      "Point,7x,A B C,Bergen,Ola,-Unpublished-,9600,MO\n"
      ",8,Lantern,Os,Jon,-Unpublished-,300\n";
  PointNumberSet configured = configuredOneToNine();
  Collected seen;
  SegmentChecker checker(kOwn, configured, collect, &seen);
  // Starts at 40 to show that the numbers in the findings are those handed in by the caller and
  // not a count kept by the checker.
  checkLines(checker, list, 40);
  const std::vector<std::pair<int64_t, int>> places = {{40, 0}, {41, 7}, {41, 7}, {41, 7}, {42, 8}};
  // The order is part of the test: for one line the finding about its bytes comes before those
  // about its number and its speed, although the blank stands behind the number.
  const std::vector<SegmentRule> rules = {
      SegmentRule::kBossPointSuffix, SegmentRule::kBlankInField, SegmentRule::kNumberMalformed,
      SegmentRule::kUnlistedSpeed, SegmentRule::kOtherFormatPoint};
  ASSERT_EQ(seen.findings.size(), rules.size()) << describe(seen.findings);
  for (size_t i = 0; i < rules.size(); ++i) {
    EXPECT_EQ(seen.findings[i].lineNumber, places[i].first) << i;
    EXPECT_EQ(seen.findings[i].point, places[i].second) << i;
    EXPECT_EQ(seen.findings[i].rule, rules[i]) << i;
  }
  EXPECT_EQ(seen.findings[0].line, "Boss,2:345/67.0");
  EXPECT_EQ(seen.findings[1].line, "Point,7x,A B C,Bergen,Ola,-Unpublished-,9600,MO");
  EXPECT_EQ(seen.findings[4].line, ",8,Lantern,Os,Jon,-Unpublished-,300");
}

TEST(SegmentCheckTest, CountsFindingsAndTheLinesTheCoordinatorDrops) {
  // The speed 9601 on an unlisted phone counts once, as kSpeedUnknown, without kUnlistedSpeed. The
  // last line has a repeated number, a high byte and a speed that this byte spoils, and then a
  // trailing comma as its warning.
  const std::string list =
      "Boss,2:345/67\n"
      "Point,1,A B,Bergen,Ola,-Unpublished-,9601,MO\n"   // two fatal
      "Point,2,Tide,Askoy,Kari,-Unpublished-,9600,MO\n"  // a warning
      "Point,3,Anchor,Bergen,Per,-Unpublished-,300,MO\n"
      "Point,3,Anchor,Bergen,Per,-Unpublished-,300\xFF,\n";  // three fatal, a warning
  // Left empty, since the set matters only for lines that the filter drops and this list has none.
  PointNumberSet configured;
  Collected seen;
  SegmentChecker checker(kOwn, configured, collect, &seen);
  checkLines(checker, list);
  // 2 fatal findings on the first Point line and 3 on the last make 5, but on 2 lines only. The
  // warnings are the speed of point 2 and the trailing comma.
  EXPECT_EQ(checker.fatalCount(), 5) << describe(seen.findings);
  EXPECT_EQ(checker.warningCount(), 2);
  EXPECT_EQ(checker.fatalLineCount(), 2);
  EXPECT_EQ(static_cast<int64_t>(seen.findings.size()), 7);
}

// The numbers of one Boss section are remembered across the whole range and
// forgotten at the next Boss line, in every word of the set that held one.
TEST(SegmentCheckTest, NumbersTwiceOnlyUnderOneBossLine) {
  // Chosen at the edges of the 64-bit words that hold the numbers: 63 is the last of word 0 and 64
  // the first of word 1. 4095 and 4096 lie in words 63 and 64, whose marks are in different words
  // of usedWords_.
  const std::vector<int> numbers = {1, 63, 64, 65, 4095, 4096, 20000, 32767};
  std::string section = "Boss,2:345/67\n";
  for (int n : numbers)
    section += withNumber(std::to_string(n)) + "\n";
  // Three equal sections give a finding as soon as a Boss line leaves one of these bits set,
  // whether in the word of numbers or through a lost mark for it.
  std::vector<Seen> findings = findingsOf(section + section + section);
  EXPECT_TRUE(findings.empty()) << describe(findings);
  std::string twice = section;
  for (int n : numbers)
    twice += withNumber(std::to_string(n)) + "\n";
  findings = findingsOf(section + twice + section);
  ASSERT_EQ(findings.size(), numbers.size()) << describe(findings);
  for (size_t i = 0; i < numbers.size(); ++i) {
    EXPECT_EQ(findings[i].rule, SegmentRule::kNumberTwice);
    EXPECT_EQ(findings[i].point, numbers[i]);
    // After the first section and the Boss line and numbers of the second.
    EXPECT_EQ(findings[i].lineNumber, int64_t(2 * (numbers.size() + 1) + 1 + i));
  }
}

// A point line with a listed phone and a speed of 9600, the most common
// line, which the checker judges by its bytes' marks in one go when it is
// short and plain; these lines lie on either side of what that takes (the
// length, the count of fields, flags of 8 and 9 bytes, the U flag), and
// each gives the findings of the full check.
std::string listedLine(const std::string& flags, const std::string& number = "1",
                       const std::string& phone = "47-55-123456",
                       const std::string& speed = "9600") {
  PointFields f;
  f.number = number;
  f.phone = phone;
  f.speed = speed;
  f.flags = flags;
  return pointLine(f);
}

std::string listedLineOfLength(size_t length) {
  // Measured with listedLine's defaults, so the number, phone, speed and flags set below must stay
  // equal to them, or the result is not of the length asked for.
  std::string line = listedLine("XA");
  PointFields f;
  f.phone = "47-55-123456";
  f.speed = "9600";
  f.flags = "XA";
  // The measured line has 70 characters, so a length of 128 adds 58 letters to the name. The
  // length must be at least 70, as the unsigned difference would wrap.
  f.name += std::string(length - line.size(), 'N');
  return pointLine(f);
}

TEST(SegmentCheckTest, ListedLinesGiveTheFindingsOfTheFullCheck) {
  using R = SegmentRule;
  struct Case {
    std::string lines;               // after the node's own Boss line
    std::vector<SegmentRule> rules;  // of the last line, in the order reported
  };
  // Seven fields and nine flags. It is 101 characters long, well under the 128 and 129 of the
  // length cases, so one more flag crosses the count of fields without crossing the length as
  // well.
  const std::string sixteenFields = listedLine("XA,V32B,V42B,V34,CM,MO,LO,H16,ZYX");
  // The flag cases show where letter case matters: "XA,xa" is no repeated flag but is two X flags,
  // and "U,PNT,u" is U twice. Behind U, CM with TAB and several X flags are allowed. Flags of 9
  // letters are longer than the 8 bytes the checker keeps of each, so they need more than a look
  // at that word.
  const std::vector<Case> cases = {
      {listedLine("XA"), {}},
      {listedLine("XA") + "\n" + listedLine("MO"), {R::kNumberTwice}},
      {listedLine("XA", "00001") + "\n" + listedLine("MO"), {R::kNumberTwice}},
      {listedLine("XA", "32767"), {}},
      {listedLine("XA", "32768"), {R::kNumberMalformed}},
      {listedLine("ABCDEFGH,ABCDEFGH"), {R::kFlagTwice}},
      {listedLine("ABCDEFGHI,ABCDEFGHI"), {R::kFlagTwice}},
      {listedLine("ABCDEFGH,ABCDEFG"), {}},
      {listedLine("XA,xa"), {R::kManyXFlags}},
      {listedLine("XA,V34,XA"), {R::kFlagTwice, R::kManyXFlags}},
      {listedLine("XA,XB"), {R::kManyXFlags}},
      {listedLine("CM,TAB"), {R::kCmWithT}},
      {listedLine("U,CM,TAB,XA,XB"), {}},
      {listedLine("U,PNT,PNT"), {R::kFlagTwice}},
      {listedLine("U,PNT,u"), {R::kUTwice}},
      {listedLine("U," + std::string(33, 'P')), {R::kUserFlagLong}},
      {listedLine("XA,"), {R::kTrailingComma}},
      {listedLine("XA,,MO"), {R::kEmptyField}},
      {listedLine("IBN:24554"), {R::kIpDefaultPort}},
      {sixteenFields, {}},
      {sixteenFields + ",V90C", {}},
      {sixteenFields + ",XA", {R::kFlagTwice, R::kManyXFlags}},
      {listedLine("XA", "1", "1-" + std::string(26, '2') + "3"), {}},
      {listedLine("XA", "1", "1-" + std::string(27, '2') + "3"), {R::kPhoneMalformed}},
      {listedLine("XA", "1", "1--2"), {R::kPhoneMalformed}},
      {listedLine("XA", "1", "-Unpublished-"), {R::kUnlistedSpeed}},
      {listedLine("XA", "1", "47-55-123456", "300"), {}},
      {listedLine("XA", "1", "47-55-123456", "0300"), {R::kSpeedUnknown}},
      {listedLine("XA", "1", "47-55-123456", "14400"), {R::kSpeedAbove9600}},
      {listedLine("XA", "1", "47-55-123456", "9601"), {R::kSpeedUnknown}},
      {listedLineOfLength(128), {}},
      {listedLineOfLength(129), {}},
      {listedLineOfLength(157), {}},
      {listedLineOfLength(158), {R::kLineLong}},
      {"Point,1,Tide Table,Askoy_Norway,Kari_Hansen,47-55-123456,9600,XA", {R::kBlankInField}},
      {"Point,1,Tide_Table,Askoy_Norway," + std::string(37, 'K') + ",47-55-123456,9600",
       {R::kSysopTooLong}},
      {"Point,1,Tide_Table,Askoy_Norway," + std::string(36, 'K') + ",47-55-123456,9600", {}},
  };
  for (const Case& c : cases) {
    std::string text = "Boss,2:345/67\n" + c.lines;
    SCOPED_TRACE(text);
    std::vector<Seen> findings = findingsOf(text);
    std::vector<SegmentRule> rules;
    for (const Seen& f : findings) {
      // Also shows that in the cases of two lines the first one stays clean and only the repeat is
      // reported.
      EXPECT_EQ(f.lineNumber, lineCount(text)) << describe(findings);
      rules.push_back(f.rule);
    }
    // Compares whole sequences, so a finding that is missing, added or out of order fails the
    // case.
    EXPECT_EQ(rules, c.rules) << describe(findings);
  }
}

// Any bytes, in lines of any length up to a whole piece of the list: every
// finding is one of the rules, and nothing reads outside the line.
TEST(SegmentCheckTest, AnyBytesAreJudgedWithinTheLine) {
  // A fixed seed with plain remainders: the standard fixes the numbers that mt19937 gives but not
  // what its distributions make of them, so a failing line comes back the same with any library.
  std::mt19937 random(29);
  // The comma stands four times so that lines break into many fields. The rest are the characters
  // that the checks for addresses, phones, numbers, flags and the byte-order mark look for.
  const std::string alphabet = ",,,,:/.-[]0123456789IBNUXTCMAa_ \t\xEF\xBB\xBF\x01";
  PointNumberSet configured = configuredOneToNine();
  Collected seen;
  // One checker for all the lines, so that the listed numbers and the Boss line already seen carry
  // over and the lines are judged in many different states.
  SegmentChecker checker(kOwn, configured, collect, &seen);
  for (int64_t i = 0; i < 20000; ++i) {
    // About one line in eight may have any length up to kMaxLinePiece, the most that the checker's
    // array of commas is made for. The others stay below 120, where lines of few fields are more
    // frequent.
    size_t length = random() % 8 == 0 ? random() % (kMaxLinePiece + 1) : random() % 120;
    std::vector<char> line(length);
    for (char& c : line)
      c = alphabet[random() % alphabet.size()];
    // Exactly the bytes of the line, so that a read past it is caught.
    const char* text = length ? line.data() : nullptr;
    // Each kind of call takes its turn whatever the bytes are, so the two for kept lines also get
    // lines that lack their prefix. For an empty line the pointer is replaced by "", so no call is
    // given a null pointer.
    switch (i % 3) {
      case 0:
        checker.checkBossLine(i + 1, text ? text : "", length);
        break;
      case 1:
        checker.checkPointLine(i + 1, text ? text : "", length);
        break;
      default:
        checker.checkDroppedLine(i + 1, text ? text : "", length);
    }
  }
  // Every finding must be counted exactly once, as fatal or as a warning, and passed on exactly
  // once.
  EXPECT_EQ(checker.fatalCount() + checker.warningCount(),
            static_cast<int64_t>(seen.findings.size()));
  for (const Seen& f : seen.findings) {
    ASSERT_GE(static_cast<int>(f.rule), 0);
    ASSERT_LT(static_cast<int>(f.rule), kSegmentRuleCount);
  }
}

}  // namespace
}  // namespace nw
