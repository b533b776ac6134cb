// The node's settings: the values that the configuration file fills. A
// freshly made Settings holds the defaults, until readCfg changes them.
#pragma once

#include <cstdint>

#include "base/str.h"
#include "netmail/address.h"

namespace nw {

// The coordinator that receives the segment when the configuration names
// none (no PC line): 2:2/0, the coordinator of zone 2 itself, rather than any
// one region or net, so that a forgotten PC line still reaches an address
// that serves the whole zone.
constexpr FtnAddress kDefaultCoordAddress = {2, 2, 0, 0};
constexpr int32_t kDefaultActiveDays = 15;
constexpr const char* kDefaultAttrLetters = "LKP";
constexpr const char* kDefaultCoordName = "SysOp";
// The node's own operator, as the notices and the segment's letter name him
// when the configuration has no SYSOP line.
constexpr const char* kDefaultSysOpName = "SysOp";

// A text without a default holds no text at all (null), which readers treat
// as empty.
struct Settings {
  DosStr netmailDir;       // NMAIL: the directory that receives written messages
  DosStr pointListPath;    // PL: the point list to filter
  DosStr segmentListPath;  // SPL: the segment point list to write and send
  FtnAddress ownAddress;   // ADDR; a zone of 0 means that no address is set
  FtnAddress coordAddress = kDefaultCoordAddress;  // PC: addressee of the segment
  Str coordName{kDefaultCoordName};                // PC: the addressee's name
  Str attrLetters{kDefaultAttrLetters};            // ATTR: letters of the segment's letter
  int32_t activeDays = kDefaultActiveDays;         // DAY: days listed after the last letter
  DosStr logPath;                                  // LOG: the file each run appends its log to
  Str sysOpName{kDefaultSysOpName};                // SYSOP: the node's operator
  int32_t remindDays = 0;  // REMIND: days before a point drops out that it is reminded; 0: never
  bool refuseDroppedLines = false;  // STRICT ON: send refuses a segment with a fatal finding
  bool attachEachName = false;      // SPLNAME EACH: every send attaches a copy of its own name
  int32_t keepDays = 0;             // KEEP: days this program's sent messages stay; 0: for ever
};

}  // namespace nw
