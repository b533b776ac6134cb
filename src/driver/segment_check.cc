#include "driver/segment_check.h"

#include <cstring>

#include "base/chars.h"
#include "base/decimal.h"
#include "base/little_endian.h"
#include "driver/comma_scan.h"
#include "driver/point_numbers.h"

namespace nw {

namespace {

struct RuleRow {
  SegmentRule rule;
  FindingSeverity severity;
  const char* text;
};

constexpr FindingSeverity kFatal = FindingSeverity::kFatal;
constexpr FindingSeverity kWarning = FindingSeverity::kWarning;

// One row for each rule, in the order of SegmentRule.
constexpr RuleRow kRules[] = {
    {SegmentRule::kPointBeforeBoss, kFatal, "point line before the first Boss line"},
    {SegmentRule::kBossMalformed, kFatal, "Boss address malformed or with zone or net 0"},
    {SegmentRule::kBossPointSuffix, kWarning, "Boss address with a point suffix"},
    {SegmentRule::kBossOtherNode, kWarning, "Boss line of another node"},
    {SegmentRule::kOtherFormatPoint, kWarning,
     "point line with an empty first field, left out of the segment"},
    {SegmentRule::kTooFewFields, kFatal, "fewer than 7 fields"},
    {SegmentRule::kEmptyField, kFatal, "empty field"},
    {SegmentRule::kTrailingComma, kWarning, "comma after the last field"},
    {SegmentRule::kLineLong, kWarning, "line over 157 characters"},
    {SegmentRule::kLineTooLong, kFatal, "line over 255 characters"},
    {SegmentRule::kBlankInField, kFatal, "blank inside a field (the standard wants _)"},
    {SegmentRule::kTabInField, kFatal, "tab inside a field (sent as a blank)"},
    {SegmentRule::kControlByte, kFatal, "control character"},
    {SegmentRule::kHighByte, kFatal, "byte of 0x80 or above"},
    {SegmentRule::kByteOrderMark, kFatal, "UTF-8 byte-order mark"},
    {SegmentRule::kNumberMalformed, kFatal, "point number not 1 to 32767 in digits"},
    {SegmentRule::kNumberTwice, kFatal, "point number twice under one Boss line"},
    {SegmentRule::kEmptyName, kFatal, "empty system name, location or SysOp name"},
    {SegmentRule::kSysopTooLong, kFatal, "SysOp name over 36 characters"},
    {SegmentRule::kPhoneMalformed, kFatal, "phone malformed"},
    {SegmentRule::kUnpublishedCase, kWarning, "-Unpublished- in another letter case"},
    {SegmentRule::kSpeedUnknown, kFatal, "speed not in the standard's list"},
    {SegmentRule::kSpeedAbove9600, kWarning, "speed above 9600"},
    {SegmentRule::kUnlistedSpeed, kWarning, "speed not 300 without a listed phone"},
    {SegmentRule::kFlagTwice, kWarning, "same flag twice"},
    {SegmentRule::kUTwice, kWarning, "U flag twice"},
    {SegmentRule::kUserFlagLong, kWarning, "user flag over 32 characters"},
    {SegmentRule::kCmWithT, kWarning, "CM together with a T time flag"},
    {SegmentRule::kManyXFlags, kWarning, "more than one X request flag"},
    {SegmentRule::kIpFlagMalformed, kFatal, "IP flag malformed"},
    {SegmentRule::kIpDefaultPort, kWarning, "IP flag names its default port"},
};

constexpr bool rowsInOrder() {
  for (int i = 0; i < kSegmentRuleCount; ++i)
    if (static_cast<int>(kRules[i].rule) != i) return false;
  return true;
}
static_assert(sizeof kRules / sizeof kRules[0] == kSegmentRuleCount, "a row for each rule");
static_assert(rowsInOrder(), "the rows in the order of SegmentRule");
static_assert(kSegmentRuleCount <= 64, "a line's reported rules fit one word");

// The 8 bytes at p as loadLittleEndian gives them, in one load.
inline uint64_t wordAt(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) word = __builtin_bswap64(word);
  return word;
}

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighBits = kOnes * 0x80;
constexpr uint64_t kLowBits = kOnes * 0x7F;

// The bytes of text from at on, up to 8 and not past length, as
// loadLittleEndian gives them; the bytes past length are 0.
inline uint64_t wordOf(const char* text, size_t at, size_t length) {
  if (at + 8 <= length) return wordAt(text + at);
  size_t rest = length - at;
  if (rest == 0) return 0;
  if (length >= 8) return wordAt(text + length - 8) >> (8 * (8 - rest));
  return loadLittleEndian(text + at, rest);
}

// 0x80 in each byte of word that is a digit: of those whose top bit is
// clear, the low seven bits plus 0x50 reach 0x80 from '0' on, plus 0x46 from
// ':' on; no sum leaves its byte.
constexpr uint64_t digitBytes(uint64_t word) {
  uint64_t low = word & kLowBits;
  return ~word & (low + kOnes * 0x50) & ~(low + kOnes * 0x46) & kHighBits;
}

// How many digits word begins with (0 to 8).
inline size_t leadingDigits(uint64_t word) {
  uint64_t others = ~digitBytes(word) & kHighBits;
  return others == 0 ? 8 : static_cast<size_t>(__builtin_ctzll(others)) / 8;
}

// The bytes of a word that lie in a field of `bytes` bytes from its start.
constexpr uint64_t firstBytes(size_t bytes) {
  return bytes >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * bytes)) - 1;
}

// The n bits (1 to 63) of words from bit at on, the first lowest.
// Inlined wherever it is used: its callers are the hot paths of a line.
__attribute__((always_inline)) inline uint64_t bitsAt(const uint64_t* words, size_t at, size_t n) {
  size_t shift = at % 64;
  uint64_t bits = words[at / 64] >> shift;
  if (shift + n > 64) bits |= words[at / 64 + 1] << (64 - shift);
  return bits & ((uint64_t(1) << n) - 1);
}

constexpr FoldedPrefix kBossPrefix = foldedPrefix("Boss,");

constexpr char kUnpublished[] = "-Unpublished-";
constexpr size_t kUnpublishedLength = sizeof kUnpublished - 1;

// The first field of flags: fields 1 to 7 are the keyword, the number, the
// three names, the phone and the speed.
constexpr size_t kFirstFlagField = 7;

constexpr size_t kLongestPhone = 29;
constexpr size_t kShortestPhone = 3;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isLetter(char c) {
  char folded = static_cast<char>(c | 0x20);
  return folded >= 'a' && folded <= 'z';
}

// The letters of the X request flags: XA, XB, XC, XP, XR, XW and XX.
bool isRequestLetter(char c) {
  switch (c) {
    case 'A':
    case 'B':
    case 'C':
    case 'P':
    case 'R':
    case 'W':
    case 'X':
      return true;
    default:
      return false;
  }
}

// Of the flags before the U flag, those that the rules on a kind of flag
// count: CM with a T time flag (such as TAB), and the X request flags.
struct SystemFlags {
  bool cm = false;
  bool timeFlag = false;
  int requestFlags = 0;

  // A flag of length bytes at flag, its first byte's case folded in lead.
  void see(const char* flag, size_t length, char lead) {
    if (length == 2) {
      char second = foldUpper(flag[1]);
      if (lead == 'C' && second == 'M') cm = true;
      if (lead == 'X' && isRequestLetter(second)) ++requestFlags;
    } else if (length == 3 && lead == 'T' && isLetter(flag[1]) && isLetter(flag[2])) {
      timeFlag = true;
    }
  }
  bool cmWithT() const { return cm && timeFlag; }
  bool manyRequests() const { return requestFlags > 1; }
};

bool isHexDigit(char c) {
  char folded = static_cast<char>(c | 0x20);
  return isDigit(c) || (folded >= 'a' && folded <= 'f');
}

bool allDigits(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (!isDigit(text[i])) return false;
  return length > 0;
}

// The value of 1 to digits (at most 9) decimal digits that make up all of text, else -1.
int32_t digitsValue(const char* text, size_t length, size_t digits) {
  if (length == 0 || length > digits) return -1;
  int32_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (!isDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Whether text is length bytes of small letters that match the folded
// text name.
bool equalsFolded(const char* text, size_t length, const char* name) {
  for (size_t i = 0; i < length; ++i)
    if (name[i] == '\0' || foldLower(text[i]) != name[i]) return false;
  return name[length] == '\0';
}

// An IPv4 address in dots: four numbers of 1 to 3 digits, each 0 to 255.
bool isIpv4(const char* text, size_t length) {
  int parts = 0;
  size_t start = 0;
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && text[i] != '.') continue;
    int32_t value = digitsValue(text + start, i - start, 3);
    if (value < 0 || value > 255) return false;
    ++parts;
    start = i + 1;
  }
  return parts == 4;
}

// A host name (labels of letters, digits and dashes between dots) or, when
// it holds only digits and dots, an IPv4 address.
bool isHost(const char* text, size_t length) {
  if (length == 0) return false;
  bool letters = false;
  size_t label = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    if (isLetter(c) || c == '-') {
      letters = true;
    } else if (!isDigit(c)) {
      return false;
    }
    ++label;
  }
  if (label == 0) return false;
  return letters || isIpv4(text, length);
}

// The inside of the brackets of an IPv6 address: groups of up to four hex
// digits between colons, at least two colons, "::" at most once; the last
// group may be an IPv4 address.
bool isIpv6(const char* text, size_t length) {
  size_t colons = 0;
  bool doubleColon = false;
  size_t group = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c == ':') {
      ++colons;
      if (i > 0 && text[i - 1] == ':') {
        if (doubleColon) return false;
        doubleColon = true;
      }
      group = i + 1;
    } else if (c == '.') {
      return colons >= 2 && isIpv4(text + group, length - group);
    } else if (!isHexDigit(c) || i - group >= 4) {
      return false;
    }
  }
  return colons >= 2 && colons <= 7 && (length == 0 || text[length - 1] != ':' || doubleColon);
}

struct IpFlagName {
  const char* name;     // in small letters
  int32_t defaultPort;  // -1: the flag takes no port
};

constexpr IpFlagName kIpFlags[] = {
    {"ibn", 24554}, {"ifc", 60179}, {"ift", 21}, {"itn", 23}, {"ivm", 3141}, {"ina", -1},
};

}  // namespace

FindingSeverity severityOf(SegmentRule rule) {
  return kRules[static_cast<int>(rule)].severity;
}

const char* ruleText(SegmentRule rule) {
  return kRules[static_cast<int>(rule)].text;
}

SegmentChecker::SegmentChecker(FtnAddress ownAddress,
                               const std::bitset<kMaxPointNumber + 1>& configuredPoints,
                               SegmentFindingFn onFinding, void* context)
    : own_(ownAddress), configured_(configuredPoints), onFinding_(onFinding), context_(context) {
  std::memset(numbers_, 0, sizeof numbers_);
  std::memset(usedWords_, 0, sizeof usedWords_);
}

void SegmentChecker::report(Line& line, SegmentRule rule) {
  uint64_t bit = uint64_t(1) << static_cast<int>(rule);
  if (line.reported & bit) return;
  line.reported |= bit;
  FindingSeverity severity = severityOf(rule);
  if (severity == FindingSeverity::kFatal) {
    ++fatalCount_;
    line.fatal = true;
  } else {
    ++warningCount_;
  }
  SegmentFinding finding{line.number, line.point, severity, rule,
                         std::string_view(line.text, line.length)};
  onFinding_(finding, context_);
}

void SegmentChecker::finishLine(const Line& line) {
  if (line.fatal) ++fatalLineCount_;
}

// Marks the line's commas, digits and dashes in marks_, lists its commas in
// commas_ and returns how many; judges its length and, when it holds any
// byte outside 0x21 to 0x7E, its bytes.
size_t SegmentChecker::checkShape(Line& line) {
  if (line.length > kTooLongLine) {
    report(line, SegmentRule::kLineTooLong);
  } else if (line.length > kLongLine) {
    report(line, SegmentRule::kLineLong);
  }
  size_t length = line.length < kMaxLinePiece ? line.length : kMaxLinePiece;
  bool unusual = markLineWith(scan_, line.text, length, marks_);
  if (unusual || line.length > length) checkBytes(line);
  size_t count = 0;
  for (size_t word = 0; word * 64 < length; ++word) {
    for (uint64_t bits = marks_.commas[word]; bits != 0; bits &= bits - 1)
      commas_[count++] =
          static_cast<uint16_t>(word * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
  }
  return count;
}

// The bytes of a line that holds one outside 0x21 to 0x7E, one at a time.
void SegmentChecker::checkBytes(Line& line) {
  const unsigned char* text = reinterpret_cast<const unsigned char*>(line.text);
  for (size_t i = 0; i < line.length; ++i) {
    unsigned char c = text[i];
    if (c > ' ' && c < 0x7F) continue;
    if (c == ' ') {
      report(line, SegmentRule::kBlankInField);
    } else if (c == '\t') {
      report(line, SegmentRule::kTabInField);
    } else if (c < ' ' || c == 0x7F) {
      report(line, SegmentRule::kControlByte);
    } else if (c == 0xEF && line.length - i >= 3 && text[i + 1] == 0xBB && text[i + 2] == 0xBF) {
      report(line, SegmentRule::kByteOrderMark);
      i += 2;
    } else {
      report(line, SegmentRule::kHighByte);
    }
  }
}

void SegmentChecker::clearNumbers() {
  for (size_t word = 0; word < sizeof usedWords_ / sizeof usedWords_[0]; ++word) {
    for (uint64_t used = usedWords_[word]; used != 0; used &= used - 1)
      numbers_[word * 64 + static_cast<size_t>(__builtin_ctzll(used))] = 0;
    usedWords_[word] = 0;
  }
}

void SegmentChecker::checkBossLine(int64_t lineNumber, const char* text, size_t length) {
  Line line{lineNumber, 0, text, length, 0, false};
  bossSeen_ = true;
  clearNumbers();
  size_t commas = checkShape(line);
  size_t end = length < kMaxLinePiece ? length : kMaxLinePiece;
  bool trailing = commas > 1 && commas_[commas - 1] == end - 1;
  if (trailing) report(line, SegmentRule::kTrailingComma);
  // "Boss" and the address, nothing more.
  if (commas == 0 || commas - trailing > 1) {
    report(line, SegmentRule::kBossMalformed);
  } else {
    size_t start = commas_[0] + 1;
    checkBossAddress(line, text + start, end - trailing - start);
  }
  finishLine(line);
}

// zone:net/node, each 1 to 32767 (the node from 0), then perhaps ".0".
void SegmentChecker::checkBossAddress(Line& line, const char* address, size_t length) {
  const char* end = address + length;
  const char* colon = static_cast<const char*>(std::memchr(address, ':', length));
  const char* slash =
      colon ? static_cast<const char*>(std::memchr(colon, '/', end - colon)) : nullptr;
  if (!slash) {
    report(line, SegmentRule::kBossMalformed);
    return;
  }
  const char* dot = static_cast<const char*>(std::memchr(slash, '.', end - slash));
  const char* nodeEnd = dot ? dot : end;
  int32_t zone = digitsValue(address, colon - address, 5);
  int32_t net = digitsValue(colon + 1, slash - colon - 1, 5);
  int32_t node = digitsValue(slash + 1, nodeEnd - slash - 1, 5);
  int32_t point = dot ? digitsValue(dot + 1, end - dot - 1, 5) : 0;
  if (zone < 1 || zone > kMaxPointNumber || net < 1 || net > kMaxPointNumber || node < 0 ||
      node > kMaxPointNumber || point != 0) {
    // A point's address (a suffix other than 0) names no boss node.
    report(line, SegmentRule::kBossMalformed);
    return;
  }
  if (dot) report(line, SegmentRule::kBossPointSuffix);
  if (zone != own_.zone || net != own_.net || node != own_.node)
    report(line, SegmentRule::kBossOtherNode);
}

void SegmentChecker::checkPointLine(int64_t lineNumber, const char* text, size_t length) {
  if (cleanPointLine(text, length)) return;
  // The number that the filter keeps the line by: read after "Point," as
  // the standard conversion reads it.
  int32_t point = 0;
  if (length > kPointPrefix.length) {
    const char* number = text + kPointPrefix.length;
    size_t rest = length - kPointPrefix.length;
    point = rest >= 8 ? shortNumberAt(wordAt(number)) : -1;
    if (point < 0) point = readDecimal(number, text + length, NumberOverflow::kSaturate).value;
    if (point < 1 || point > kMaxPointNumber) point = 0;
  }
  Line line{lineNumber, point, text, length, 0, false};
  if (!bossSeen_) report(line, SegmentRule::kPointBeforeBoss);
  size_t commas = checkShape(line);
  size_t end = length < kMaxLinePiece ? length : kMaxLinePiece;
  bool trailing = commas > 1 && commas_[commas - 1] == end - 1;
  if (trailing) report(line, SegmentRule::kTrailingComma);
  size_t fields = commas + 1 - trailing;
  if (fields < kFirstFlagField) report(line, SegmentRule::kTooFewFields);
  // Field i (from 0) runs from the comma before it to the comma after it.
  auto startOf = [&](size_t i) -> size_t { return i == 0 ? 0 : commas_[i - 1] + size_t(1); };
  auto endOf = [&](size_t i) -> size_t { return i < commas ? commas_[i] : end; };
  if (fields > 1) checkNumber(line, startOf(1), endOf(1) - startOf(1));
  for (size_t i = 2; i < 5 && i < fields; ++i)
    if (endOf(i) == startOf(i)) report(line, SegmentRule::kEmptyName);
  if (fields > 4 && endOf(4) - startOf(4) > kLongestSysop) report(line, SegmentRule::kSysopTooLong);
  bool unlisted = false;
  if (fields > 5) unlisted = checkPhone(line, startOf(5), endOf(5) - startOf(5));
  if (fields > 6) checkSpeed(line, startOf(6), endOf(6) - startOf(6), unlisted);
  if (fields > kFirstFlagField) checkFlags(line, commas, fields, end);
  finishLine(line);
}

// The common line, judged in one go from the marks of its bytes: true when
// it breaks no rule (its number then taken as listed under the current Boss
// line), false when it needs the full check, which finds what it breaks.
// Takes a short line of printable bytes and seven to sixteen fields, none
// empty, with a phone of digits and dashes, a speed of the standard's up to
// 9600, and flags of up to 8 bytes, none an IP flag.
bool SegmentChecker::cleanPointLine(const char* text, size_t length) {
  constexpr size_t kShortLine = 128;
  constexpr size_t kMostCommas = 15;
  if (!bossSeen_ || length > kShortLine || length == 0) return false;
  if (markLineWith(scan_, text, length, marks_)) return false;
  uint64_t commas0 = marks_.commas[0];
  uint64_t commas1 = length > 64 ? marks_.commas[1] : 0;
  // No field empty: no comma first or last, none beside another.
  if ((commas0 & 1) != 0 || text[length - 1] == ',' ||
      (commas0 & (commas0 >> 1 | commas1 << 63)) != 0 || (commas1 & (commas1 >> 1)) != 0)
    return false;
  // Field i runs from ends[i - 1] + 1 to ends[i]; n commas.
  uint16_t ends[kMostCommas + 1];
  size_t n = 0;
  for (uint64_t bits = commas0; bits != 0; bits &= bits - 1) {
    if (n == kMostCommas) return false;
    ends[n++] = static_cast<uint16_t>(__builtin_ctzll(bits));
  }
  for (uint64_t bits = commas1; bits != 0; bits &= bits - 1) {
    if (n == kMostCommas) return false;
    ends[n++] = static_cast<uint16_t>(64 + __builtin_ctzll(bits));
  }
  if (n < kFirstFlagField - 1) return false;
  ends[n] = static_cast<uint16_t>(length);
  auto startOf = [&](size_t i) -> size_t { return ends[i - 1] + size_t(1); };
  auto lengthOf = [&](size_t i) -> size_t { return ends[i] - startOf(i); };
  // The number: 1 to 5 digits, 1 to 32767, not listed yet.
  size_t at = startOf(1);
  size_t size = lengthOf(1);
  if (size > 5 || at + 8 > length) return false;
  uint64_t digitsWord = wordAt(text + at);
  if (leadingDigits(digitsWord) != size) return false;
  int32_t number = shortNumberAt(digitsWord);
  if (number < 1 || number > kMaxPointNumber) return false;
  size_t numberWord = static_cast<size_t>(number) / 64;
  uint64_t numberBit = uint64_t(1) << (number % 64);
  if (numbers_[numberWord] & numberBit) return false;
  if (lengthOf(4) > kLongestSysop) return false;
  // The phone.
  at = startOf(5);
  size = lengthOf(5);
  if (size < kShortestPhone || size > kLongestPhone) return false;
  uint64_t digits = bitsAt(marks_.digits, at, size);
  uint64_t dashes = bitsAt(marks_.dashes, at, size);
  if ((digits | dashes) != (uint64_t(1) << size) - 1 || (digits & 1) == 0 ||
      (digits >> (size - 1)) == 0 || dashes == 0 || (dashes & (dashes >> 1)) != 0)
    return false;
  // The speed: 300, 1200, 2400, 4800 or 9600.
  at = startOf(6);
  size = lengthOf(6);
  const char* speed = text + at;
  if (size == 3) {
    if (speed[0] != '3' || speed[1] != '0' || speed[2] != '0') return false;
  } else if (size == 4) {
    auto four = [](const char* p) {
      uint32_t word;
      std::memcpy(&word, p, sizeof word);
      return word;
    };
    uint32_t word = four(speed);
    if (word != four("9600") && word != four("1200") && word != four("2400") &&
        word != four("4800"))
      return false;
  } else {
    return false;
  }
  // The flags, each compared with those before it in one word.
  uint64_t flagWords[kMostCommas];
  bool userFlags = false;
  SystemFlags system;
  for (size_t i = kFirstFlagField; i <= n; ++i) {
    at = startOf(i);
    size = lengthOf(i);
    const char* flag = text + at;
    char lead = foldUpper(flag[0]);
    if (size > 8 || lead == 'I') return false;
    // The line holds no NUL: a flag's word tells its length too.
    uint64_t word = wordOf(text, at, length) & firstBytes(size);
    flagWords[i - kFirstFlagField] = word;
    // The U flag (once) is compared with none; the user flags after it are
    // compared but name no CM, T or X flag.
    if (size == 1 && lead == 'U') {
      if (userFlags) return false;
      userFlags = true;
      continue;
    }
    for (size_t j = kFirstFlagField; j < i; ++j)
      if (flagWords[j - kFirstFlagField] == word) return false;
    if (!userFlags) system.see(flag, size, lead);
  }
  if (system.cmWithT() || system.manyRequests()) return false;
  numbers_[numberWord] |= numberBit;
  usedWords_[numberWord / 64] |= uint64_t(1) << (numberWord % 64);
  return true;
}

// The number field at line.text[at], of length bytes.
void SegmentChecker::checkNumber(Line& line, size_t at, size_t length) {
  if (length == 0) {
    report(line, SegmentRule::kEmptyField);
    return;
  }
  uint64_t word = wordOf(line.text, at, line.length);
  int32_t number = length <= 5 && leadingDigits(word) == length ? shortNumberAt(word) : -1;
  if (number < 1 || number > kMaxPointNumber) {
    report(line, SegmentRule::kNumberMalformed);
    return;
  }
  size_t wordIndex = static_cast<size_t>(number) / 64;
  uint64_t bit = uint64_t(1) << (number % 64);
  if (numbers_[wordIndex] & bit) {
    report(line, SegmentRule::kNumberTwice);
    return;
  }
  numbers_[wordIndex] |= bit;
  usedWords_[wordIndex / 64] |= uint64_t(1) << (wordIndex % 64);
}

// The phone field at line.text[at]; true when it is -Unpublished- (in any
// letter case).
bool SegmentChecker::checkPhone(Line& line, size_t at, size_t length) {
  const char* field = line.text + at;
  if (length == 0) {
    report(line, SegmentRule::kEmptyField);
    return false;
  }
  if (length == kUnpublishedLength && field[0] == '-') {
    if (std::memcmp(field, kUnpublished, kUnpublishedLength) == 0) return true;
    if (equalsFolded(field, length, "-unpublished-")) {
      report(line, SegmentRule::kUnpublishedCase);
      return true;
    }
  }
  // Digits and dashes, in at least two parts: a digit first and last, no
  // two dashes together. "000-" and an IPv4 address in dashes is one such.
  // Read from the marks of the line, a bit for each byte of the field.
  bool sound = length >= kShortestPhone && length <= kLongestPhone;
  if (sound) {
    uint64_t digits = bitsAt(marks_.digits, at, length);
    uint64_t dashes = bitsAt(marks_.dashes, at, length);
    sound = (digits | dashes) == (uint64_t(1) << length) - 1 && (digits & 1) != 0 &&
            (digits >> (length - 1)) != 0 && dashes != 0 && (dashes & (dashes >> 1)) == 0;
  }
  if (!sound) report(line, SegmentRule::kPhoneMalformed);
  return false;
}

// The speed field at line.text[at]: one of the standard's speeds.
void SegmentChecker::checkSpeed(Line& line, size_t at, size_t length, bool unlisted) {
  if (length == 0) {
    report(line, SegmentRule::kEmptyField);
    return;
  }
  uint64_t word = wordOf(line.text, at, line.length);
  // Leading zeros are no speed of the list.
  int32_t speed = length <= 5 && leadingDigits(word) == length && line.text[at] != '0'
                      ? shortNumberAt(word)
                      : -1;
  switch (speed) {
    case 300:
      return;
    case 1200:
    case 2400:
    case 4800:
    case 9600:
      break;
    // 38400 is in the list of the older standard, and the processors that
    // take speeds above 9600 take it as they take the others.
    case 14400:
    case 16800:
    case 19200:
    case 28800:
    case 33600:
    case 38400:
      report(line, SegmentRule::kSpeedAbove9600);
      break;
    default:
      report(line, SegmentRule::kSpeedUnknown);
      return;
  }
  if (unlisted) report(line, SegmentRule::kUnlistedSpeed);
}

void SegmentChecker::checkFlags(Line& line, size_t commas, size_t fields, size_t end) {
  const char* text = line.text;
  bool userFlags = false;
  SystemFlags system;
  for (size_t i = kFirstFlagField; i < fields; ++i) {
    size_t start = commas_[i - 1] + size_t(1);
    size_t length = (i < commas ? commas_[i] : end) - start;
    const char* flag = text + start;
    // A flag of up to 8 bytes is compared with those before it by its
    // length and its bytes in one word.
    uint64_t word = length <= 8 ? wordOf(text, start, line.length) & firstBytes(length) : 0;
    flagLengths_[i % kFlagsCompared] = static_cast<uint16_t>(length);
    flagWords_[i % kFlagsCompared] = word;
    if (length == 0) {
      report(line, SegmentRule::kEmptyField);
      continue;
    }
    char lead = foldUpper(flag[0]);
    if (length == 1 && lead == 'U') {
      if (userFlags) report(line, SegmentRule::kUTwice);
      userFlags = true;
      continue;
    }
    size_t first = i > kFirstFlagField + kFlagsCompared ? i - kFlagsCompared : kFirstFlagField;
    for (size_t j = first; j < i; ++j) {
      size_t at = j % kFlagsCompared;
      if (flagLengths_[at] != length) continue;
      if (length <= 8 ? flagWords_[at] == word
                      : std::memcmp(text + commas_[j - 1] + 1, flag, length) == 0) {
        report(line, SegmentRule::kFlagTwice);
        break;
      }
    }
    if (lead == 'I' && length >= 3 && (length == 3 || flag[3] == ':')) {
      for (const IpFlagName& ip : kIpFlags) {
        if (equalsFolded(flag, 3, ip.name)) {
          checkIpFlag(line, flag, length, ip.defaultPort);
          break;
        }
      }
    }
    if (userFlags) {
      if (length > kLongestUserFlag) report(line, SegmentRule::kUserFlagLong);
      continue;
    }
    system.see(flag, length, lead);
  }
  if (system.cmWithT()) report(line, SegmentRule::kCmWithT);
  if (system.manyRequests()) report(line, SegmentRule::kManyXFlags);
}

// NAME, NAME:port, NAME:address or NAME:address:port, the address a host
// name, an IPv4 address or an IPv6 address in brackets; INA only as
// INA:address.
void SegmentChecker::checkIpFlag(Line& line, const char* flag, size_t length, int32_t defaultPort) {
  bool takesPort = defaultPort >= 0;
  if (length == 3) {
    if (!takesPort) report(line, SegmentRule::kIpFlagMalformed);
    return;
  }
  const char* value = flag + 4;
  size_t rest = length - 4;
  size_t addressLength = 0;
  bool address = false;
  const char* port = nullptr;
  size_t portLength = 0;
  if (rest > 0 && value[0] == '[') {
    const char* close = static_cast<const char*>(std::memchr(value, ']', rest));
    if (!close || !isIpv6(value + 1, static_cast<size_t>(close - value - 1))) {
      report(line, SegmentRule::kIpFlagMalformed);
      return;
    }
    address = true;
    addressLength = static_cast<size_t>(close - value) + 1;
  } else {
    const char* colon = static_cast<const char*>(std::memchr(value, ':', rest));
    addressLength = colon ? static_cast<size_t>(colon - value) : rest;
    // A value of digits alone is the port.
    address = colon || !allDigits(value, addressLength);
    if (address && !isHost(value, addressLength)) {
      report(line, SegmentRule::kIpFlagMalformed);
      return;
    }
    if (!address) addressLength = 0;
  }
  if (addressLength < rest) {
    if (address && value[addressLength] != ':') {
      report(line, SegmentRule::kIpFlagMalformed);
      return;
    }
    port = value + addressLength + (address ? 1 : 0);
    portLength = rest - addressLength - (address ? 1 : 0);
  }
  if (!takesPort) {
    if (!address || port) report(line, SegmentRule::kIpFlagMalformed);
    return;
  }
  if (!port) return;
  int32_t number = digitsValue(port, portLength, 5);
  if (number < 1 || number > 65535) {
    report(line, SegmentRule::kIpFlagMalformed);
  } else if (number == defaultPort) {
    report(line, SegmentRule::kIpDefaultPort);
  }
}

void SegmentChecker::checkDroppedLine(int64_t lineNumber, const char* piece, size_t length) {
  size_t first = 0;
  while (first < length && isBlank(piece[first]))
    ++first;
  if (first == length) return;
  char lead = piece[first];
  if (lead != ',' && lead != '\xEF') return;
  // The line as the filter prepares it: up to its first NUL, trimmed.
  const char* text = piece + first;
  const char* nul = static_cast<const char*>(std::memchr(text, '\0', length - first));
  size_t last = nul ? static_cast<size_t>(nul - text) : length - first;
  while (last > 0 && isBlank(text[last - 1]))
    --last;
  Line line{lineNumber, 0, text, last, 0, false};
  if (lead == ',') {
    size_t digits = 1;
    while (digits < last && isDigit(text[digits]))
      ++digits;
    if (digits == last || text[digits] != ',') return;
    int32_t number = digitsValue(text + 1, digits - 1, 5);
    if (number < 1 || number > kMaxPointNumber || !configured_[static_cast<size_t>(number)]) return;
    line.point = number;
    report(line, SegmentRule::kOtherFormatPoint);
  } else {
    constexpr size_t kMark = 3;
    if (last < kMark || std::memcmp(text, "\xEF\xBB\xBF", kMark) != 0) return;
    const char* rest = text + kMark;
    size_t restLength = last - kMark;
    if (!kBossPrefix.begins(rest, restLength)) {
      if (!kPointPrefix.begins(rest, restLength)) return;
      int32_t number =
          readDecimal(rest + kPointPrefix.length, rest + restLength, NumberOverflow::kSaturate)
              .value;
      if (number < 1 || number > kMaxPointNumber || !configured_[static_cast<size_t>(number)])
        return;
      line.point = number;
    }
    report(line, SegmentRule::kByteOrderMark);
  }
  finishLine(line);
}

}  // namespace nw
