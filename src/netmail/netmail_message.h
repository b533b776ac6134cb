// One stored netmail message (N.msg) as the program sees it: what
// NetmailWriter writes and what readNetmail delivers. The file form of the
// header is msg_header.h's; the kludge lines are the writer's and reader's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netmail/address.h"
#include "netmail/msg_header.h"

namespace nw {

// Rooms of the kludge values that a message holds, each with its NUL.
constexpr size_t kMsgIdRoom = 50;  // 49 characters
constexpr size_t kPidRoom = 100;   // 99 characters
constexpr size_t kChrsRoom = 40;   // 39 characters

// Every text of a message is NUL-ended within its room; a room is exactly
// as large as the header field or kludge value it holds, so the texts are
// never longer than the file can carry.
struct NetmailMessage {
  // The header's texts, at most their field's width less one characters.
  char toName[kMsgNameWidth] = {};
  char fromName[kMsgNameWidth] = {};
  char subject[kMsgSubjectWidth] = {};
  // "DD Mon YY  HH:MM:SS" as read; the writer stamps the local time of
  // writing instead.
  char dateTime[kMsgDateTimeWidth] = {};
  // Zone and point from the kludge lines, net and node from the header.
  FtnAddress toAddress;
  FtnAddress fromAddress;
  // The attribute word: the header's, and when read also the names of the
  // FLAGS line that stand for attribute bits.
  uint16_t attribute = 0;
  uint16_t flags = 0;  // the FLAGS line's word; no line when 0
  uint16_t cost = 0;

  // The MSGID value as read: the address, the blanks after it and the eight
  // characters of the serial. The writer makes its own from fromAddress.
  char msgId[kMsgIdRoom] = {};
  // The REPLY value that the writer writes, up to its first control byte;
  // empty for no REPLY line. The reader leaves it empty.
  char replyId[kMsgIdRoom] = {};
  // The PID value, up to its first control byte. hasPid tells whether the
  // message has a PID line at all: the reader sets it when it finds one, the
  // writer writes one only then (an empty value gives an empty line).
  char pid[kPidRoom] = {};
  bool hasPid = false;

  // The values of the CHRS kludge (the character set of the header's texts
  // and the body, "CP866 2"; the older form's CHARSET when there is no CHRS)
  // and of the CODEPAGE kludge ("866"), up to their first control byte;
  // empty without their lines. The reader fills them, the writer ignores
  // them (what it writes is ASCII).
  char chrs[kChrsRoom] = {};
  char codePage[kChrsRoom] = {};

  // The body that the writer writes after the kludge lines, ended by its
  // NUL; null for none. The caller keeps it alive; the reader leaves it null.
  const char* body = nullptr;

  // The 190 header bytes as the reader found them; the writer ignores them.
  unsigned char rawHeader[kMsgHeaderSize] = {};
};

// Puts text into a room of the message: at most room - 1 characters, then a
// NUL. A null text gives the empty text.
template <size_t Room>
void setMsgText(char (&room)[Room], const char* text) {
  size_t i = 0;
  for (; text && i + 1 < Room && text[i] != '\0'; ++i)
    room[i] = text[i];
  room[i] = '\0';
}

}  // namespace nw
