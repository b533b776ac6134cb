// The 190-byte header of a stored netmail message (*.msg): three text fields,
// the date and time text, then 16-bit little-endian numbers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nw {

constexpr size_t kMsgHeaderSize = 190;
constexpr size_t kMsgNameWidth = 36;
constexpr size_t kMsgSubjectWidth = 72;
constexpr size_t kMsgDateTimeWidth = 20;

struct MsgHeader {
  char fromName[kMsgNameWidth];
  char toName[kMsgNameWidth];
  char subject[kMsgSubjectWidth];
  char dateTime[kMsgDateTimeWidth];
  uint16_t timesRead;
  int16_t destNode;
  int16_t origNode;
  uint16_t cost;
  int16_t origNet;
  int16_t destNet;
  unsigned char reserved[8];
  uint16_t replyTo;
  uint16_t attribute;
  uint16_t nextReply;
};

// Field offsets in the file form.
constexpr size_t kOffFromName = 0;
constexpr size_t kOffToName = 36;
constexpr size_t kOffSubject = 72;
constexpr size_t kOffDateTime = 144;
constexpr size_t kOffTimesRead = 164;
constexpr size_t kOffDestNode = 166;
constexpr size_t kOffOrigNode = 168;
constexpr size_t kOffCost = 170;
constexpr size_t kOffOrigNet = 172;
constexpr size_t kOffDestNet = 174;
constexpr size_t kOffReserved = 176;
constexpr size_t kOffReplyTo = 184;
constexpr size_t kOffAttribute = 186;
constexpr size_t kOffNextReply = 188;

// A header of zero bytes throughout.
MsgHeader emptyMsgHeader();

// The file form, field by field.
void encodeMsgHeader(const MsgHeader& header, unsigned char out[kMsgHeaderSize]);
void decodeMsgHeader(const unsigned char in[kMsgHeaderSize], MsgHeader& header);

// Month abbreviations, indexed by the month number 1 to 12 (entry 0 is empty).
extern const char* const monthNames[13];

// Fills a dateTime field: "DD Mon YY  HH:MM:SS", 19 characters and a NUL.
// Values outside their ranges still give a 19-character text.
void formatMsgDateTime(char out[kMsgDateTimeWidth], int year, int month, int day, int hour,
                       int minute, int second);

// Copies text into a field of `width` bytes: at most width - 1 characters,
// NUL bytes after them up to the width. A null text gives an empty field.
void putMsgText(char* field, size_t width, const char* text);

}  // namespace nw
