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
#include "base/report.h"
#include "netmail/address.h"
#include "platform/files.h"
#include "register/point_table.h"
#include "register/settings.h"

namespace nw {

namespace {

enum Keyword {
  kAddr,
  kNmail,
  kAttr,
  kPl,
  kSpl,
  kDay,
  kPc,
  kPoint,
  kAlwaysPoint,
  kSysOp,
  kLog,
  kNone
};

// In matching order; each keyword includes its one trailing blank.
constexpr const char* kKeywords[] = {"ADDR ", "NMAIL ", "ATTR ",   "PL ",    "SPL ", "DAY ",
                                     "PC ",   "Point ", "!Point ", "SYSOP ", "LOG "};

// Each keyword laid out for one compare of 8 bytes of a line.
template <size_t... Keywords>
constexpr std::array<FoldedPrefix, sizeof...(Keywords)> keywordPrefixes(
    std::index_sequence<Keywords...>) {
  return {foldedPrefix(kKeywords[Keywords])...};
}

static_assert(sizeof kKeywords / sizeof kKeywords[0] == kNone, "one text for each keyword");
constexpr std::array<FoldedPrefix, kNone> kKeywordPrefixes =
    keywordPrefixes(std::make_index_sequence<kNone>());

// No two keywords can both begin a line, so only those that begin with the
// line's first letter need comparing; with thousands of point lines, the
// others would cost most of the reading. A line of 8 bytes or more is
// compared with each keyword in one step.
Keyword matchKeyword(const char* line, size_t length) {
  if (length >= 8) {
    uint64_t first = loadLittleEndian(line, 8);
    for (int k = kAddr; k < kNone; ++k) {
      if (kKeywordPrefixes[k].beginsEight(first)) return static_cast<Keyword>(k);
    }
    return kNone;
  }
  char lead = foldUpper(*line);
  for (int k = kAddr; k < kNone; ++k) {
    if (foldUpper(kKeywords[k][0]) != lead) continue;
    if (strFoldNCmp(line, kKeywords[k], std::strlen(kKeywords[k])) == 0) {
      return static_cast<Keyword>(k);
    }
  }
  return kNone;
}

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

// Reports a failure whose line shows a configuration text that may hold a
// password; the log shows only the text's first word, with " ..." when more
// follows (a lone "..." when the text begins with no word).
bool failShowingFirstWord(const char* format, const char* text)
    __attribute__((format(printf, 1, 0)));
bool failShowingFirstWord(const char* format, const char* text) {
  std::string shown = firstWord(text);
  if (text[shown.size()] != '\0') shown += shown.empty() ? "..." : " ...";
  char logLine[kMaxLinePiece + 64];
  std::snprintf(logLine, sizeof logLine, format, shown.c_str());
  return reportFailureLoggedAs(logLine, format, text);
}

bool outOfMemory() {
  return reportFailure("Not enough memory\n");
}

// Sets field to value (which holds a text); false when no copy could be had.
bool assign(Str& field, const Str& value) {
  field = value;
  return !field.isNull();
}

bool readPoint(const char* value, bool alwaysListed, DayNumber today) {
  // The number is kept to its low 16 bits, so 65537 names point 1.
  int16_t number = static_cast<int16_t>(readDecimal(value, nullptr, NumberOverflow::kLow16).value);
  if (number <= 0) return failShowingFirstWord("Invalid point %s\n", value);
  const char* blank = std::strchr(value, ' ');
  if (!blank) return reportFailure("Required password for point %d\n", number);
  const char* password = blank + 1;
  while (isBlank(*password))
    ++password;
  if (std::strlen(password) > kMaxPasswordLength) {
    char logLine[80];
    std::snprintf(logLine, sizeof logLine, "Too long password (%d characters) for point %d\n",
                  static_cast<int>(std::strlen(password)), number);
    return reportFailureLoggedAs(logLine, "Too long password %s for point %d\n", password, number);
  }
  if (findPoint(number)) return reportFailure("Point %d defined twice!\n", number);
  PointEntry* entry = newPoint(number, alwaysListed, password, today);
  if (!entry) return outOfMemory();
  if (!addPoint(entry)) {
    releasePoint(entry);
    return outOfMemory();
  }
  return true;
}

// Handles one recognised line; text is what follows the keyword. False after
// a fatal error has been reported.
bool handleLine(Keyword keyword, const char* text, DayNumber today) {
  switch (keyword) {
    case kAddr: {
      FtnAddress& a = settings.ownAddress;
      parseAddress(a, text);
      for (int16_t field : {a.zone, a.net, a.node, a.point}) {
        if (field == kAddrWildcard || field == kAddrInvalid) {
          return reportFailure("Invalid address %s\n", text);
        }
      }
      return true;
    }
    case kNmail:
      return assign(settings.netmailDir, Str(text)) || outOfMemory();
    case kAttr: {
      Str letters(text);
      if (letters.isNull()) return outOfMemory();
      return assign(settings.attrLetters, letters + "A") || outOfMemory();
    }
    case kPl:
      return assign(settings.pointListPath, Str(text)) || outOfMemory();
    case kSpl:
      return assign(settings.segmentListPath, Str(text)) || outOfMemory();
    case kDay:
      settings.activeDays = readDecimal(text, nullptr, NumberOverflow::kWrap).value;
      return true;
    case kPc: {
      // The address stops at the first blank; a name may follow it.
      parseAddress(settings.coordAddress, text);
      const char* blank = std::strchr(text, ' ');
      if (!blank) return assign(settings.coordName, Str(kDefaultCoordName)) || outOfMemory();
      Str name(blank + 1);
      name.trimLeft();
      return assign(settings.coordName, name) || outOfMemory();
    }
    case kLog:
      return assign(settings.logPath, Str(text)) || outOfMemory();
    case kPoint:
    case kAlwaysPoint:
      return readPoint(text, keyword == kAlwaysPoint, today);
    case kSysOp:
      // The whole value, blanks inside it too; a message header keeps the
      // first 35 characters of it, as of every name.
      return assign(settings.sysOpName, Str(text)) || outOfMemory();
    case kNone:
      break;
  }
  return true;
}

}  // namespace

int readCfg(const DosStr& name) {
  errno = 0;
  FILE* file = name.isNull() ? nullptr : openStream(name.text, "rt");
  if (!file) {
    reportFileFailure(errno, "Can not open config %s\n", name.c_str());
    return 1;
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
    Keyword keyword = matchKeyword(line, lineLength);
    if (keyword == kNone) {
      failShowingFirstWord("Invalid string %s\n", line);
      continue;
    }
    const char* value = line + std::strlen(kKeywords[keyword]);
    while (isBlank(*value))
      ++value;
    ok = handleLine(keyword, value, today);
  }
  // A file that cannot be read to its end would leave points out.
  if (ok && reader.failed())
    ok = reportSystemFailure(reader.error(), "Can not read config %s\n", name.text);
  std::fclose(file);
  if (!ok) return 1;
  if (settings.ownAddress.zone == 0) {
    reportFailure("Your address is absent\n");
    return 1;
  }
  return 0;
}

}  // namespace nw
