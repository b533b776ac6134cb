// The two words of message handling bits: the attribute word of the stored
// message header, and the FLAGS word carried in the FLAGS kludge line.
#pragma once

#include <cstdint>

namespace nw {

// Attribute word.
constexpr uint16_t kAttrPrivate = 0x0001;
constexpr uint16_t kAttrCrash = 0x0002;
constexpr uint16_t kAttrReceived = 0x0004;
constexpr uint16_t kAttrSent = 0x0008;
constexpr uint16_t kAttrFileAttached = 0x0010;
constexpr uint16_t kAttrInTransit = 0x0020;
constexpr uint16_t kAttrOrphan = 0x0040;
constexpr uint16_t kAttrKillSent = 0x0080;
constexpr uint16_t kAttrLocal = 0x0100;
constexpr uint16_t kAttrHold = 0x0200;
constexpr uint16_t kAttrFileRequest = 0x0800;
constexpr uint16_t kAttrReturnReceiptRequest = 0x1000;
constexpr uint16_t kAttrIsReturnReceipt = 0x2000;
constexpr uint16_t kAttrAuditRequest = 0x4000;
constexpr uint16_t kAttrFileUpdateRequest = 0x8000;

// FLAGS word.
constexpr uint16_t kFlagDirect = 0x0001;
constexpr uint16_t kFlagImmediate = 0x0002;
constexpr uint16_t kFlagKillFileSent = 0x0004;
constexpr uint16_t kFlagTruncFileSent = 0x0008;
constexpr uint16_t kFlagConfirm = 0x0010;
constexpr uint16_t kFlagFileProcessed = 0x0020;
constexpr uint16_t kFlagZoneGate = 0x0040;
constexpr uint16_t kFlagReceiptConfirm = 0x0080;
constexpr uint16_t kFlagHub = 0x0100;
constexpr uint16_t kFlagArchiveSent = 0x0200;
constexpr uint16_t kFlagXmail = 0x0400;
constexpr uint16_t kFlagLock = 0x0800;
constexpr uint16_t kFlagHiRes = 0x1000;
constexpr uint16_t kFlagCover = 0x2000;
constexpr uint16_t kFlagSignature = 0x4000;
constexpr uint16_t kFlagLetterhead = 0x8000;

constexpr int kFlagNameCount = 25;

// The FLAGS line names: entries 0 to 15 are the FLAGS word bits in bit order,
// entries 16 to 24 name bits of the attribute word (see flagNameBits).
extern const char* const flagNames[kFlagNameCount];

// Which word and bit each entry of flagNames stands for.
struct FlagNameBit {
  bool inAttribute;  // false: the FLAGS word
  uint16_t bit;
};
extern const FlagNameBit flagNameBits[kFlagNameCount];

// Turns a text of attribute letters (may be null) into the two words: each
// letter sets its bit, a to z count as A to Z, anything else is ignored.
void parseAttributes(const char* letters, uint16_t& attribute, uint16_t& flags);

}  // namespace nw
