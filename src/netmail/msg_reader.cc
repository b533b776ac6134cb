#include "netmail/msg_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/chars.h"
#include "base/decimal.h"
#include "netmail/attributes.h"
#include "netmail/msg_header.h"

namespace nw {

namespace {

constexpr size_t kTextBufferSize = 4096;  // the text and its NUL
static_assert(kNetmailTextWindow < kTextBufferSize, "");
constexpr char kKludge = '\x01';

// One "%d" as formatted input reads it: white space skipped, an optional
// sign, at least one digit. The value is kept modulo 2^32, which leaves its
// low 16 bits exact; p moves past what was read.
bool scanNumber(const char*& p, int16_t& value) {
  DecimalNumber number = readDecimal(p, nullptr, NumberOverflow::kLow16);
  if (!number.hasDigits) return false;
  value = static_cast<int16_t>(number.value);
  p = number.next;
  return true;
}

bool scanChar(const char*& p, char c) {
  if (*p != c) return false;
  ++p;
  return true;
}

// "%d:%d/%d %d:%d/%d": the blank matches any run of white space, even none.
bool scanIntl(const char* p, int16_t numbers[6]) {
  for (int i = 0; i < 6; ++i) {
    if (i == 3) {
      while (isNumberSpace(*p))
        ++p;
    } else if (i != 0 && !scanChar(p, (i % 3 == 1) ? ':' : '/')) {
      return false;
    }
    if (!scanNumber(p, numbers[i])) return false;
  }
  return true;
}

// Where the text goes on after the first occurrence of tag; null without one.
const char* findAfter(const char* text, const char* tag) {
  const char* found = std::strstr(text, tag);
  return found ? found + std::strlen(tag) : nullptr;
}

int16_t pointAfter(const char* text, const char* tag) {
  const char* p = findAfter(text, tag);
  int16_t point = 0;
  return p && scanNumber(p, point) ? point : 0;
}

bool containsWithin(const char* begin, const char* end, const char* name) {
  size_t length = std::strlen(name);
  for (const char* p = begin; p + length <= end; ++p) {
    if (std::memcmp(p, name, length) == 0) return true;
  }
  return false;
}

void readFlagsLine(const char* text, uint16_t& attribute, uint16_t& flags) {
  flags = 0;
  const char* line = std::strstr(text,
                                 "\x01"
                                 "FLAGS ");
  if (!line) return;
  const char* end = std::strchr(line, '\r');
  if (!end) end = line + std::strlen(line);
  for (int i = 0; i < kFlagNameCount; ++i) {
    if (!containsWithin(line, end, flagNames[i])) continue;
    uint16_t& word = flagNameBits[i].inAttribute ? attribute : flags;
    word = static_cast<uint16_t>(word | flagNameBits[i].bit);
  }
}

// The address, the blanks after it and the eight characters of the serial,
// 49 characters at most in all.
void readMsgId(const char* text, char (&msgId)[kMsgIdRoom]) {
  constexpr size_t kLimit = kMsgIdRoom - 1;
  size_t n = 0;
  if (const char* p = findAfter(text,
                                "\x01"
                                "MSGID: ")) {
    while (*p == ' ')
      ++p;
    while (n < kLimit && *p != '\0' && *p != ' ' && *p != kKludge)
      msgId[n++] = *p++;
    while (n < kLimit && *p == ' ')
      msgId[n++] = *p++;
    for (int i = 0; i < 8 && n < kLimit && *p != '\0'; ++i)
      msgId[n++] = *p++;
  }
  msgId[n] = '\0';
}

// The PID value, 99 characters at most; false without a PID line.
bool readPid(const char* text, char (&pid)[kPidRoom]) {
  constexpr size_t kLimit = kPidRoom - 1;
  size_t n = 0;
  const char* p = findAfter(text,
                            "\x01"
                            "PID:");
  if (p) {
    while (*p == ' ')
      ++p;
    while (n < kLimit && *p != '\0' && *p != '\r' && *p != kKludge)
      pid[n++] = *p++;
  }
  pid[n] = '\0';
  return p != nullptr;
}

// The value of the kludge line that begins with tag, after its blanks and
// up to its first control byte; empty without the line.
template <size_t Room>
void readKludgeValue(const char* text, const char* tag, char (&value)[Room]) {
  size_t n = 0;
  if (const char* p = findAfter(text, tag)) {
    while (*p == ' ')
      ++p;
    while (n + 1 < Room && static_cast<unsigned char>(*p) >= 0x20)
      value[n++] = *p++;
  }
  value[n] = '\0';
}

// A header text field: up to its NUL, at most its width less one characters.
template <size_t Width>
void getField(char (&out)[Width], const char (&field)[Width]) {
  size_t i = 0;
  for (; i + 1 < Width && field[i] != '\0'; ++i)
    out[i] = field[i];
  out[i] = '\0';
}

// Fills message from the raw header and the text after it, which ends at a
// NUL within the text buffer.
void deliver(const unsigned char* raw, const char* text, int16_t defaultZone,
             NetmailMessage& message) {
  MsgHeader header;
  decodeMsgHeader(raw, header);
  std::memcpy(message.rawHeader, raw, kMsgHeaderSize);
  getField(message.toName, header.toName);
  getField(message.fromName, header.fromName);
  getField(message.subject, header.subject);
  getField(message.dateTime, header.dateTime);
  message.cost = header.cost;
  FtnAddress& to = message.toAddress;
  FtnAddress& from = message.fromAddress;
  to.net = header.destNet;
  to.node = header.destNode;
  from.net = header.origNet;
  from.node = header.origNode;

  int16_t intl[6];
  const char* intlLine = std::strstr(text,
                                     "\x01"
                                     "INTL ");
  bool intlRead = intlLine && scanIntl(intlLine + std::strlen("\x01"
                                                              "INTL"),
                                       intl);
  to.zone = intlRead ? intl[0] : defaultZone;
  from.zone = intlRead ? intl[3] : defaultZone;
  from.point = pointAfter(text,
                          "\x01"
                          "FMPT ");
  to.point = pointAfter(text,
                        "\x01"
                        "TOPT ");

  message.attribute = header.attribute;
  readFlagsLine(text, message.attribute, message.flags);
  readMsgId(text, message.msgId);
  message.replyId[0] = '\0';
  message.hasPid = readPid(text, message.pid);
  readKludgeValue(text,
                  "\x01"
                  "CHRS:",
                  message.chrs);
  if (!message.chrs[0])
    readKludgeValue(text,
                    "\x01"
                    "CHARSET:",
                    message.chrs);
  readKludgeValue(text,
                  "\x01"
                  "CODEPAGE:",
                  message.codePage);
  message.body = nullptr;
}

}  // namespace

Outcome readNetmail(const char* path, OpenFn openFn, int16_t defaultZone, NetmailMessage& message) {
  errno = 0;
  FILE* stream = openFn(path, "rb");
  if (!stream) return Outcome::failure(errno);
  unsigned char raw[kMsgHeaderSize];
  if (std::fread(raw, 1, kMsgHeaderSize, stream) != kMsgHeaderSize) {
    int error = std::ferror(stream) ? errno : 0;
    std::fclose(stream);
    return Outcome::failure(error);
  }
  char* text = static_cast<char*>(std::malloc(kTextBufferSize));
  if (!text) {
    std::fclose(stream);
    return Outcome::failure(ENOMEM);
  }
  size_t length = std::fread(text, 1, kNetmailTextWindow, stream);
  if (std::ferror(stream)) {
    // A letter cut short by a read error is not the letter.
    int error = errno;
    std::fclose(stream);
    std::free(text);
    return Outcome::failure(error);
  }
  text[length] = '\0';
  std::fclose(stream);
  deliver(raw, text, defaultZone, message);
  std::free(text);
  return Outcome::success();
}

Outcome parseNetmail(const unsigned char* bytes, size_t size, int16_t defaultZone,
                     NetmailMessage& message) {
  if (size < kMsgHeaderSize) return Outcome::failure(0);
  char* text = static_cast<char*>(std::malloc(kTextBufferSize));
  if (!text) return Outcome::failure(ENOMEM);
  size_t length = size - kMsgHeaderSize;
  if (length > kNetmailTextWindow) length = kNetmailTextWindow;
  std::memcpy(text, bytes + kMsgHeaderSize, length);
  text[length] = '\0';
  deliver(bytes, text, defaultZone, message);
  std::free(text);
  return Outcome::success();
}

}  // namespace nw
