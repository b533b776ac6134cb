/*
 * Converts a netmail header between its struct and its 190-byte file form, and fills its
 * fixed-width text fields. Encoding and decoding mirror each other through the same offsets, so
 * the padding and byte order of the struct in memory never reach the file. formatMsgDateTime
 * builds its text in a scratch buffer and stores it through putMsgText.
 */
#include "netmail/msg_header.h"

#include <cstdio>
#include <cstring>

#include "base/little_endian.h"

namespace nw {

const char* const monthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

// Two decimal digits, whatever the clock delivered.
int twoDigits(int value) {
  // The remainder of a negative value is negative, so 100 is added and the remainder taken again:
  // -7 gives 93, 1997 gives 97. A sign or a third digit would break the fixed 19 characters.
  return ((value % 100) + 100) % 100;
}

}  // namespace

MsgHeader emptyMsgHeader() {
  MsgHeader header;
  std::memset(&header, 0, sizeof header);
  return header;
}

void encodeMsgHeader(const MsgHeader& h, unsigned char out[kMsgHeaderSize]) {
  std::memcpy(out + kOffFromName, h.fromName, kMsgNameWidth);
  std::memcpy(out + kOffToName, h.toName, kMsgNameWidth);
  std::memcpy(out + kOffSubject, h.subject, kMsgSubjectWidth);
  std::memcpy(out + kOffDateTime, h.dateTime, kMsgDateTimeWidth);
  putU16(out + kOffTimesRead, h.timesRead);
  // The cast keeps the bit pattern of a signed number: -1 is stored as 0xFFFF, and decodeMsgHeader
  // turns it back into -1.
  putU16(out + kOffDestNode, static_cast<uint16_t>(h.destNode));
  putU16(out + kOffOrigNode, static_cast<uint16_t>(h.origNode));
  putU16(out + kOffCost, h.cost);
  putU16(out + kOffOrigNet, static_cast<uint16_t>(h.origNet));
  putU16(out + kOffDestNet, static_cast<uint16_t>(h.destNet));
  std::memcpy(out + kOffReserved, h.reserved, sizeof h.reserved);
  putU16(out + kOffReplyTo, h.replyTo);
  putU16(out + kOffAttribute, h.attribute);
  putU16(out + kOffNextReply, h.nextReply);
}

void decodeMsgHeader(const unsigned char in[kMsgHeaderSize], MsgHeader& h) {
  std::memcpy(h.fromName, in + kOffFromName, kMsgNameWidth);
  std::memcpy(h.toName, in + kOffToName, kMsgNameWidth);
  std::memcpy(h.subject, in + kOffSubject, kMsgSubjectWidth);
  std::memcpy(h.dateTime, in + kOffDateTime, kMsgDateTimeWidth);
  h.timesRead = getU16(in + kOffTimesRead);
  h.destNode = static_cast<int16_t>(getU16(in + kOffDestNode));
  h.origNode = static_cast<int16_t>(getU16(in + kOffOrigNode));
  h.cost = getU16(in + kOffCost);
  h.origNet = static_cast<int16_t>(getU16(in + kOffOrigNet));
  h.destNet = static_cast<int16_t>(getU16(in + kOffDestNet));
  std::memcpy(h.reserved, in + kOffReserved, sizeof h.reserved);
  h.replyTo = getU16(in + kOffReplyTo);
  h.attribute = getU16(in + kOffAttribute);
  h.nextReply = getU16(in + kOffNextReply);
}

void formatMsgDateTime(char out[kMsgDateTimeWidth], int year, int month, int day, int hour,
                       int minute, int second) {
  // The check keeps the index within the table, and the substitute is three characters wide like
  // every real month.
  const char* monthName = (month >= 1 && month <= 12) ? monthNames[month] : "???";
  char text[32];
  std::snprintf(text, sizeof text, "%02d %s %02d  %02d:%02d:%02d", twoDigits(day), monthName,
                twoDigits(year), twoDigits(hour), twoDigits(minute), twoDigits(second));
  putMsgText(out, kMsgDateTimeWidth, text);
}

void putMsgText(char* field, size_t width, const char* text) {
  std::memset(field, 0, width);
  if (!text) return;
  // Comparing i + 1 avoids width - 1, which would wrap around for a width of 0. With width 36 the
  // last index filled is 34, so byte 35 stays NUL.
  for (size_t i = 0; i + 1 < width && text[i] != '\0'; ++i)
    field[i] = text[i];
}

}  // namespace nw
