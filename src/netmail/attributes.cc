/*
 * Ties the message handling bits to names and to letters, and parses a string of letters into the
 * two words. flagNames and flagNameBits are parallel tables: one index gives a name and its word
 * and bit, so an entry must be added, moved or removed in both. The parser uses neither of them;
 * it looks each letter up in a table of its own.
 */
#include "netmail/attributes.h"

#include "base/chars.h"

namespace nw {

// The array has a fixed size, so a name left out would still compile and leave a null pointer at
// the end.
const char* const flagNames[kFlagNameCount] = {
    "DIR", "IMM", "KFS", "TFS", "CFM", "FPU", "ZON", "RCV", "HUB",
    "A/S", "XMA", "LOK", "HIR", "COV", "SIG", "LET",                // FLAGS word, bit 0 first
    "PVT", "HLD", "CRA", "K/S", "SNT", "FIL", "FRQ", "RRQ", "TRS",  // attribute word
};

// The attribute entries do not follow bit order, so their bit cannot be worked out from the index:
// entry 17 is HLD with 0x0200, entry 18 is CRA with 0x0002.
const FlagNameBit flagNameBits[kFlagNameCount] = {
    {false, kFlagDirect},        {false, kFlagImmediate},      {false, kFlagKillFileSent},
    {false, kFlagTruncFileSent}, {false, kFlagConfirm},        {false, kFlagFileProcessed},
    {false, kFlagZoneGate},      {false, kFlagReceiptConfirm}, {false, kFlagHub},
    {false, kFlagArchiveSent},   {false, kFlagXmail},          {false, kFlagLock},
    {false, kFlagHiRes},         {false, kFlagCover},          {false, kFlagSignature},
    {false, kFlagLetterhead},    {true, kAttrPrivate},         {true, kAttrHold},
    {true, kAttrCrash},          {true, kAttrKillSent},        {true, kAttrSent},
    {true, kAttrFileAttached},   {true, kAttrFileRequest},     {true, kAttrReturnReceiptRequest},
    {true, kAttrInTransit},
};

namespace {

struct LetterBit {
  char letter;
  bool inAttribute;
  uint16_t bit;
};

// Letters stand here in upper case because the input is folded before the lookup. Each may appear
// only once, since the search stops at the first match.
constexpr LetterBit kLetters[] = {
    {'P', true, kAttrPrivate},
    {'C', true, kAttrCrash},
    {'Y', true, kAttrReceived},
    {'S', true, kAttrSent},
    {'A', true, kAttrFileAttached},
    {'T', true, kAttrInTransit},
    {'O', true, kAttrOrphan},
    {'K', true, kAttrKillSent},
    {'L', true, kAttrLocal},
    {'H', true, kAttrHold},
    {'F', true, kAttrFileRequest},
    {'Q', true, kAttrReturnReceiptRequest},
    {'R', true, kAttrIsReturnReceipt},
    {'U', true, kAttrAuditRequest},
    {'G', true, kAttrFileUpdateRequest},
    {'D', false, kFlagDirect},
    {'I', false, kFlagImmediate},
    {'E', false, kFlagKillFileSent},
    {'N', false, kFlagTruncFileSent},
    {'W', false, kFlagConfirm},
    {'X', false, kFlagFileProcessed},
    {'Z', false, kFlagZoneGate},
    {'V', false, kFlagReceiptConfirm},
    {'B', false, kFlagHub},
    {'0', false, kFlagArchiveSent},
    {'M', false, kFlagXmail},
    {'J', false, kFlagLock},
    {'1', false, kFlagHiRes},
    {'2', false, kFlagCover},
    {'3', false, kFlagSignature},
    {'4', false, kFlagLetterhead},
};

}  // namespace

void parseAttributes(const char* letters, uint16_t& attribute, uint16_t& flags) {
  // Both words are cleared before the null check, so a null text gives 0 and 0 instead of the
  // caller's old values.
  attribute = 0;
  flags = 0;
  if (!letters) return;
  for (const char* p = letters; *p; ++p) {
    char c = foldUpper(*p);
    for (const LetterBit& entry : kLetters) {
      // Bits are combined with OR, so order and repeats do not matter: "pcl" gives 0x0001 | 0x0002
      // | 0x0100 = 0x0103, and "PPPP" gives 0x0001.
      if (entry.letter != c) continue;
      (entry.inAttribute ? attribute : flags) |= entry.bit;
      break;
    }
  }
}

}  // namespace nw
