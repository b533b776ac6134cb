#include "register/config.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "base/chars.h"
#include "base/day_number.h"
#include "base/decimal.h"
#include "base/line_pieces.h"
#include "netmail/address.h"
#include "platform/files.h"
#include "register/node_state.h"

namespace nw {

namespace {

// The first word of a configuration text that may hold a password: the
// letters, digits and signs ('!', '+', '-') it begins with. A comma, a blank
// or any other byte ends it, so the point-list form "Point,1,MOONRISE"
// gives "Point"; a word that begins with the keyword of a point line is cut
// to the keyword, so "PointMOONRISE" gives "Point" too.
std::string firstWord(const char* text) {
  size_t length = 0;
  for (;; ++length) {
    char c = foldUpper(text[length]);
    bool wordByte =
        (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' || c == '+' || c == '-';
    if (!wordByte) break;
  }
  for (const char* keyword : {"!Point", "Point"}) {
    size_t keywordLength = std::strlen(keyword);
    if (length > keywordLength && strFoldNCmp(text, keyword, keywordLength) == 0)
      length = keywordLength;
  }
  return std::string(text, length);
}

// Where the reading hands what it finds wrong.
struct Findings {
  ConfigFindingFn onFinding;
  void* context;

  // Hands over a finding; false, so that a fatal step can `return` it.
  bool add(ConfigFinding finding) {
    onFinding(finding, context);
    return false;
  }
  bool fatal(const std::string& format, const std::string& value = std::string()) {
    return add({format, value, std::string(), 0, false, true});
  }
  // A finding whose line shows a configuration text that may hold a
  // password; the log shows only the text's first word, with " ..." when
  // more follows (a lone "..." when the text begins with no word).
  bool showingFirstWord(const char* format, const char* text, bool isFatal) {
    std::string shown = firstWord(text);
    if (text[shown.size()] != '\0') shown += shown.empty() ? "..." : " ...";
    char logLine[kMaxLinePiece + 64];
    std::snprintf(logLine, sizeof logLine, format, shown.c_str());
    return add({format, text, logLine, 0, false, isFatal});
  }
  bool outOfMemory() { return fatal("Not enough memory\n"); }
};

// A line format that shows a point number and takes one text for %s.
std::string withNumber(const char* before, int number, const char* after) {
  return before + std::to_string(number) + after;
}

// Sets field to value (which holds a text); false when no copy could be had.
bool assign(Str& field, const Str& value) {
  field = value;
  return !field.isNull();
}

bool readPoint(Findings& findings, PointRegister& points, const char* value, bool alwaysListed,
               DayNumber today) {
  // The number is kept to its low 16 bits, so 65537 names point 1.
  int16_t number = static_cast<int16_t>(readDecimal(value, nullptr, NumberOverflow::kLow16).value);
  if (number <= 0) return findings.showingFirstWord("Invalid point %s\n", value, true);
  const char* blank = std::strchr(value, ' ');
  if (!blank) return findings.fatal(withNumber("Required password for point ", number, "\n"));
  const char* password = blank + 1;
  while (isBlank(*password))
    ++password;
  if (std::strlen(password) > kMaxPasswordLength) {
    char logLine[80];
    std::snprintf(logLine, sizeof logLine, "Too long password (%d characters) for point %d\n",
                  static_cast<int>(std::strlen(password)), number);
    return findings.add({withNumber("Too long password %s for point ", number, "\n"), password,
                         logLine, 0, false, true});
  }
  if (points.findPoint(number))
    return findings.fatal(withNumber("Point ", number, " defined twice!\n"));
  PointEntry* entry = points.newPoint(number, alwaysListed, password, today);
  if (!entry) return findings.outOfMemory();
  if (!points.addPoint(entry)) {
    points.releasePoint(entry);
    return findings.outOfMemory();
  }
  return true;
}

struct KeywordRow;

// Reads text, what follows the keyword of row on its line (blanks skipped),
// into node. False after a fatal finding has been handed over.
using KeywordHandler = bool (*)(const KeywordRow& row, Findings& findings, NodeState& node,
                                const char* text, DayNumber today);

// A keyword of the configuration and how its line is read. A keyword that
// names a path keeps it in the setting `path`, which forEachConfiguredPath
// walks (the root-run check, the sweep of temporary files).
struct KeywordRow {
  const char* text;  // with its one trailing blank
  KeywordHandler handle;
  DosStr Settings::*path;  // the setting that holds the path; null when none
  bool tempFilesBeside;    // runs write temporary files beside the path
};

bool readAddress(const KeywordRow&, Findings& findings, NodeState& node, const char* text,
                 DayNumber) {
  FtnAddress& a = node.settings.ownAddress;
  parseAddress(a, text);
  for (int16_t field : {a.zone, a.net, a.node, a.point}) {
    if (field == kAddrWildcard || field == kAddrInvalid) {
      return findings.fatal("Invalid address %s\n", text);
    }
  }
  return true;
}

bool readPath(const KeywordRow& row, Findings& findings, NodeState& node, const char* text,
              DayNumber) {
  return assign(node.settings.*row.path, Str(text)) || findings.outOfMemory();
}

bool readAttributes(const KeywordRow&, Findings& findings, NodeState& node, const char* text,
                    DayNumber) {
  Str letters(text);
  if (letters.isNull()) return findings.outOfMemory();
  return assign(node.settings.attrLetters, letters + "A") || findings.outOfMemory();
}

bool readDays(const KeywordRow&, Findings&, NodeState& node, const char* text, DayNumber) {
  node.settings.activeDays = readDecimal(text, nullptr, NumberOverflow::kWrap).value;
  return true;
}

bool readCoordinator(const KeywordRow&, Findings& findings, NodeState& node, const char* text,
                     DayNumber) {
  Settings& settings = node.settings;
  // The address stops at the first blank; a name may follow it.
  parseAddress(settings.coordAddress, text);
  const char* blank = std::strchr(text, ' ');
  if (!blank) return assign(settings.coordName, Str(kDefaultCoordName)) || findings.outOfMemory();
  Str name(blank + 1);
  name.trimLeft();
  return assign(settings.coordName, name) || findings.outOfMemory();
}

bool readDatedPoint(const KeywordRow&, Findings& findings, NodeState& node, const char* text,
                    DayNumber today) {
  return readPoint(findings, node.points, text, false, today);
}

bool readAlwaysListedPoint(const KeywordRow&, Findings& findings, NodeState& node, const char* text,
                           DayNumber today) {
  return readPoint(findings, node.points, text, true, today);
}

bool readSysOp(const KeywordRow&, Findings& findings, NodeState& node, const char* text,
               DayNumber) {
  // The whole value, blanks inside it too; a message header keeps the
  // first 35 characters of it, as of every name.
  return assign(node.settings.sysOpName, Str(text)) || findings.outOfMemory();
}

// The value of a keyword that takes one of two words (in any letter case):
// 1 for yes, 0 for no, -1 for another text.
int chosenWord(const char* text, const char* yes, const char* no) {
  if (strFoldCmp(text, yes) == 0) return 1;
  if (strFoldCmp(text, no) == 0) return 0;
  return -1;
}

bool invalidValue(Findings& findings, const KeywordRow& row, const char* text) {
  return findings.fatal("Invalid value %s\n", std::string(row.text) + text);
}

bool readRemind(const KeywordRow& row, Findings& findings, NodeState& node, const char* text,
                DayNumber) {
  // Whether it lies below DAY is judged once the whole file is read.
  int32_t days = wholeNumberOf(text, 5);
  if (days < 1) return invalidValue(findings, row, text);
  node.settings.remindDays = days;
  return true;
}

bool readStrict(const KeywordRow& row, Findings& findings, NodeState& node, const char* text,
                DayNumber) {
  int chosen = chosenWord(text, "ON", "OFF");
  if (chosen < 0) return invalidValue(findings, row, text);
  node.settings.refuseDroppedLines = chosen == 1;
  return true;
}

bool readSegmentName(const KeywordRow& row, Findings& findings, NodeState& node, const char* text,
                     DayNumber) {
  int chosen = chosenWord(text, "EACH", "SPL");
  if (chosen < 0) return invalidValue(findings, row, text);
  node.settings.attachEachName = chosen == 1;
  return true;
}

bool readKeep(const KeywordRow& row, Findings& findings, NodeState& node, const char* text,
              DayNumber) {
  int32_t days = wholeNumberOf(text, 5);
  if (days < 1) return invalidValue(findings, row, text);
  node.settings.keepDays = days;
  return true;
}

// In matching order. The paths come in the order in which a root run
// reports those that another user can change.
constexpr KeywordRow kKeywords[] = {
    {"ADDR ", readAddress, nullptr, false},
    {"PL ", readPath, &Settings::pointListPath, false},
    {"SPL ", readPath, &Settings::segmentListPath, true},
    {"NMAIL ", readPath, &Settings::netmailDir, false},
    {"ATTR ", readAttributes, nullptr, false},
    {"DAY ", readDays, nullptr, false},
    {"PC ", readCoordinator, nullptr, false},
    {"Point ", readDatedPoint, nullptr, false},
    {"!Point ", readAlwaysListedPoint, nullptr, false},
    {"SYSOP ", readSysOp, nullptr, false},
    {"LOG ", readPath, &Settings::logPath, false},
    {"REMIND ", readRemind, nullptr, false},
    {"STRICT ", readStrict, nullptr, false},
    {"SPLNAME ", readSegmentName, nullptr, false},
    {"KEEP ", readKeep, nullptr, false},
};
constexpr size_t kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];

constexpr bool pathRowsNameTheirSetting() {
  for (const KeywordRow& row : kKeywords) {
    if (row.handle == readPath && !row.path) return false;
  }
  return true;
}
static_assert(pathRowsNameTheirSetting(), "a keyword read by readPath names the setting it fills");

// Each keyword laid out for one compare of 8 bytes of a line.
template <size_t... Keywords>
constexpr std::array<FoldedPrefix, sizeof...(Keywords)> keywordPrefixes(
    std::index_sequence<Keywords...>) {
  return {foldedPrefix(kKeywords[Keywords].text)...};
}

constexpr std::array<FoldedPrefix, kKeywordCount> kKeywordPrefixes =
    keywordPrefixes(std::make_index_sequence<kKeywordCount>());

// The keyword that begins line, null for none. No two keywords can both
// begin a line, so only those that begin with the line's first letter need
// comparing; with thousands of point lines, the others would cost most of
// the reading. A line of 8 bytes or more is compared with each keyword in
// one step.
const KeywordRow* matchKeyword(const char* line, size_t length) {
  if (length >= 8) {
    uint64_t first = loadLittleEndian(line, 8);
    for (size_t k = 0; k < kKeywordCount; ++k) {
      if (kKeywordPrefixes[k].beginsEight(first)) return &kKeywords[k];
    }
    return nullptr;
  }
  char lead = foldUpper(*line);
  for (const KeywordRow& row : kKeywords) {
    if (foldUpper(row.text[0]) != lead) continue;
    if (strFoldNCmp(line, row.text, std::strlen(row.text)) == 0) return &row;
  }
  return nullptr;
}

}  // namespace

Outcome readCfg(const DosStr& name, NodeState& node, ConfigFindingFn onFinding, void* context) {
  Findings findings{onFinding, context};
  errno = 0;
  FILE* file = name.isNull() ? nullptr : openStream(name.text, "rt");
  if (!file) {
    int error = errno;
    findings.add({"Can not open config %s\n", name.c_str(), std::string(), error, true, true});
    return Outcome::failure(error);
  }
  // Every point made by this reading starts with the same day.
  DayNumber today = DayNumber::today();
  // Lines arrive in the pieces of a 2048-byte line buffer; each piece is
  // handled as a line of its own, its text ending at its first NUL byte.
  LinePieceReader reader(file);
  char* piece;
  size_t length;
  bool ok = true;
  while (ok && reader.next(piece, length)) {
    const char* nul = reader.firstNul();
    size_t end = nul ? static_cast<size_t>(nul - piece) : length;
    size_t first = 0;
    while (first < end && isBlank(piece[first]))
      ++first;
    while (end > first && isBlank(piece[end - 1]))
      --end;
    if (first == end || piece[first] == ';') continue;
    char line[kMaxLinePiece + 1];
    size_t lineLength = end - first;
    std::memcpy(line, piece + first, lineLength);
    line[lineLength] = '\0';
    for (char* c = line; *c; ++c) {
      if (*c == '\t') *c = ' ';
    }
    const KeywordRow* keyword = matchKeyword(line, lineLength);
    if (!keyword) {
      findings.showingFirstWord("Invalid string %s\n", line, false);
      continue;
    }
    const char* value = line + std::strlen(keyword->text);
    while (isBlank(*value))
      ++value;
    ok = keyword->handle(*keyword, findings, node, value, today);
  }
  // A file that cannot be read to its end would leave points out.
  int error = 0;
  if (ok && reader.failed()) {
    error = reader.error();
    ok = findings.add({"Can not read config %s\n", name.text, std::string(), error, false, true});
  }
  std::fclose(file);
  if (!ok) return Outcome::failure(error);
  if (node.settings.ownAddress.zone == 0) {
    findings.fatal("Your address is absent\n");
    return Outcome::failure(0);
  }
  // A reminder comes while the segment still lists the point.
  const Settings& settings = node.settings;
  if (settings.remindDays != 0 && settings.remindDays >= settings.activeDays) {
    findings.fatal("Invalid value %s\n", "REMIND " + std::to_string(settings.remindDays));
    return Outcome::failure(0);
  }
  return Outcome::success();
}

void forEachConfiguredPath(const Settings& settings, ConfiguredPathFn fn, void* context) {
  for (const KeywordRow& row : kKeywords) {
    if (row.path) fn({row.text, settings.*row.path, row.tempFilesBeside}, context);
  }
}

}  // namespace nw
