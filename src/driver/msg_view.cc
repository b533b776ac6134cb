#include "driver/msg_view.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/outside_text.h"
#include "netmail/address.h"
#include "netmail/attributes.h"
#include "netmail/charset_names.h"
#include "netmail/msg_header.h"
#include "netmail/msg_reader.h"
#include "netmail/netmail_message.h"
#include "platform/charset.h"
#include "platform/files.h"

namespace nw {

namespace {

// Stands in for the zone when the message has no usable INTL line: the
// viewer does not know the node's zone, so it shows none rather than guess.
constexpr int16_t kZoneUnknown = INT16_MIN;

struct AttributeName {
  uint16_t bit;
  const char* name;
};

constexpr AttributeName kAttributeNames[] = {
    {kAttrPrivate, "Private"},
    {kAttrCrash, "Crash"},
    {kAttrReceived, "Received"},
    {kAttrSent, "Sent"},
    {kAttrFileAttached, "FileAttached"},
    {kAttrInTransit, "InTransit"},
    {kAttrOrphan, "Orphan"},
    {kAttrKillSent, "KillSent"},
    {kAttrLocal, "Local"},
    {kAttrHold, "Hold"},
    {0x0400, "Bit10"},
    {kAttrFileRequest, "FileRequest"},
    {kAttrReturnReceiptRequest, "ReturnReceiptRequest"},
    {kAttrIsReturnReceipt, "IsReturnReceipt"},
    {kAttrAuditRequest, "AuditRequest"},
    {kAttrFileUpdateRequest, "FileUpdateRequest"},
};

void putAttributeNames(FILE* out, uint16_t word) {
  bool first = true;
  for (const AttributeName& a : kAttributeNames) {
    if (!(word & a.bit)) continue;
    std::fprintf(out, "%s%s", first ? "" : " ", a.name);
    first = false;
  }
  if (first) std::fputs("none", out);
}

// The names of the FLAGS word, bit 0 first, as a FLAGS line writes them.
void putFlagNames(FILE* out, uint16_t word) {
  bool first = true;
  for (int bit = 0; bit < 16; ++bit) {
    if (!(word & (1u << bit))) continue;
    std::fprintf(out, "%s%s", first ? "" : " ", flagNames[bit]);
    first = false;
  }
  if (first) std::fputs("none", out);
}

void putAddress(FILE* out, const FtnAddress& address) {
  if (address.zone == kZoneUnknown) {
    FtnAddress known = address;
    known.zone = 0;
    std::string text = formatAddress(known);
    std::fprintf(out, "?%s (no INTL line: zone unknown)", text.c_str() + text.find(':'));
  } else {
    std::fputs(formatAddress(address).c_str(), out);
  }
}

// How the texts of a message are shown: decoded from charset into the
// terminal's set, or without a charset as bytes (putSafeText).
struct TextForm {
  const Charset* charset = nullptr;
  Charset terminal = kUtf8Charset;
};

void appendHex(std::string& text, unsigned value) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", value & 0xffu);
  text += hex;
}

void invalidAsHex(std::string& utf8, unsigned char byte) {
  appendHex(utf8, byte);
}

void countInvalid(std::string&, unsigned char) {}

// How much of bytes can be decoded now: all but a UTF-8 character that the
// end cuts short, which the next piece completes.
size_t wholeLength(const Charset& charset, const std::string& bytes) {
  size_t size = bytes.size();
  if (!isUtf8Charset(charset)) return size;
  for (size_t back = 1; back <= 3 && back <= size; ++back) {
    unsigned char c = static_cast<unsigned char>(bytes[size - back]);
    if ((c & 0xc0) == 0x80) continue;
    size_t need = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    return need > back ? size - back : size;
  }
  return size;
}

// Writes text[0, length) to out in the form: decoded, each control and
// invalid byte as text (see showMessage), in the terminal's set.
void putText(FILE* out, const TextForm& form, const char* text, size_t length) {
  if (!form.charset) {
    putSafeText(out, text, length);
    return;
  }
  std::string utf8;
  decodeText(*form.charset, text, length, utf8, invalidAsHex);
  std::string shown;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t codePoint = 0;
    size_t size = utf8CharAt(utf8.data() + i, utf8.size() - i, codePoint);
    if (size == 0) size = 1;  // not made by decodeText
    if (codePoint < 0x20 || codePoint == 0x7f) {
      shown += '^';
      shown += static_cast<char>(codePoint ^ 0x40);
    } else if (codePoint >= 0x80 && codePoint <= 0x9f) {
      appendHex(shown, codePoint);
    } else {
      shown.append(utf8, i, size);
    }
    i += size;
  }
  std::string put;
  encodeText(form.terminal, shown.data(), shown.size(), put);
  std::fwrite(put.data(), 1, put.size(), out);
}

// The bytes of a body line on their way to out, decoded in pieces.
struct PendingText {
  std::string bytes;

  void add(FILE* out, const TextForm& form, char byte) {
    if (!form.charset) {
      putSafeText(out, &byte, 1);
      return;
    }
    bytes += byte;
    if (bytes.size() >= 4096) put(out, form, false);
  }

  // Writes what is pending; a character cut short waits for the rest of
  // its bytes unless the line ends.
  void put(FILE* out, const TextForm& form, bool lineEnd) {
    if (!form.charset || bytes.empty()) return;
    size_t length = lineEnd ? bytes.size() : wholeLength(*form.charset, bytes);
    putText(out, form, bytes.data(), length);
    bytes.erase(0, length);
  }
};

// A text field of the header: its text up to the NUL, or the whole field
// when it holds none.
const char* fieldText(const unsigned char* header, size_t offset, size_t width, size_t& length) {
  const char* field = reinterpret_cast<const char*>(header + offset);
  const void* nul = std::memchr(field, '\0', width);
  length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : width;
  return field;
}

// Shows a text field of the header. Notes in problems what is wrong with it.
void putField(FILE* out, const TextForm& form, const unsigned char* header, size_t offset,
              size_t width, const char* fieldName, char* problems, size_t problemRoom) {
  size_t length;
  const char* field = fieldText(header, offset, width, length);
  const void* nul = std::memchr(field, '\0', width);
  putText(out, form, field, length);
  bool control = false;
  for (size_t i = 0; i < length; ++i)
    control = control || static_cast<unsigned char>(field[i]) < 0x20;
  const char* what = !nul ? "holds no closing NUL" : control ? "holds control bytes" : nullptr;
  if (!what) return;
  size_t used = std::strlen(problems);
  std::snprintf(problems + used, problemRoom - used, "%sthe %s field %s", used ? "; " : "",
                fieldName, what);
}

// One pass over the text after the header, up to its NUL or the end of the
// file, showing either the kludge lines or the body lines. Streams the
// bytes, so a text of any length is shown whole.
struct TextCount {
  long bytes = 0;      // the text, without its NUL
  long bodyBytes = 0;  // the lines that are not kludge lines, with their CRs
  bool endedByNul = false;
  long kludgeLines = 0;
};

void passText(FILE* file, FILE* out, const TextForm& form, bool kludges, TextCount& count) {
  count = TextCount();
  PendingText pending;
  std::fseek(file, static_cast<long>(kMsgHeaderSize), SEEK_SET);
  bool lineStart = true;
  bool inKludge = false;
  bool afterCr = false;
  int c;
  while ((c = std::getc(file)) != EOF) {
    if (c == '\0') {
      count.endedByNul = true;
      break;
    }
    ++count.bytes;
    // A CR LF pair, as a text file sent as the body has it, ends one line.
    if (c == '\n' && afterCr) {
      if (!inKludge) ++count.bodyBytes;
      afterCr = false;
      continue;
    }
    afterCr = c == '\r';
    if (lineStart) {
      inKludge = c == 0x01;
      lineStart = false;
      if (inKludge) {
        ++count.kludgeLines;
        if (kludges) std::fputs(count.kludgeLines == 1 ? "Kludges:    " : "            ", out);
      } else if (!kludges && c != '\r') {
        std::fputs("  ", out);
      }
    }
    if (!inKludge) ++count.bodyBytes;
    if (c == '\r') {
      if (kludges == inKludge) {
        pending.put(out, form, true);
        std::fputc('\n', out);
      }
      lineStart = true;
      continue;
    }
    if (kludges == inKludge) {
      char byte = static_cast<char>(c);
      if (inKludge) {
        putSafeText(out, &byte, 1);
      } else {
        pending.add(out, form, byte);
      }
    }
  }
  // A last line without its CR still ends a line of the view.
  pending.put(out, form, true);
  if (!lineStart && kludges == inKludge) std::fputc('\n', out);
}

// Whether the names, the subject and the body lines are valid in the set:
// false at the first byte that is not.
bool validIn(const Charset& charset, FILE* file, const unsigned char* header) {
  static const size_t kFields[][2] = {
      {kOffFromName, kMsgNameWidth}, {kOffToName, kMsgNameWidth}, {kOffSubject, kMsgSubjectWidth}};
  std::string ignored;
  for (const auto& f : kFields) {
    size_t length;
    const char* text = fieldText(header, f[0], f[1], length);
    if (decodeText(charset, text, length, ignored, countInvalid) != 0) return false;
  }
  std::fseek(file, static_cast<long>(kMsgHeaderSize), SEEK_SET);
  std::string line;
  bool valid = true;
  bool inKludge = false;
  bool lineStart = true;
  auto check = [&](bool lineEnd) {
    size_t length = lineEnd ? line.size() : wholeLength(charset, line);
    ignored.clear();
    valid = valid && decodeText(charset, line.data(), length, ignored, countInvalid) == 0;
    line.erase(0, length);
  };
  int c;
  while (valid && (c = std::getc(file)) != EOF && c != '\0') {
    if (lineStart) inKludge = c == 0x01;
    lineStart = c == '\r';
    if (lineStart) {
      check(true);
    } else if (!inKludge) {
      line += static_cast<char>(c);
      if (line.size() >= 4096) check(false);
    }
  }
  check(true);
  return valid;
}

bool converts(const Charset& charset) {
  return isUtf8Charset(charset) || charsetAvailable(charset);
}

// The set that the message's texts are shown in, with the "Charset:" line
// that says why; no line when neither the message nor the viewer names one.
const Charset* chooseCharset(const NetmailMessage& message, const ViewCharsets& charsets,
                             FILE* file, const unsigned char* header, std::string& line) {
  const Charset* fallback =
      charsets.fallback && converts(*charsets.fallback) ? charsets.fallback : nullptr;
  std::string fallbackText =
      fallback ? std::string("shown as ") + fallback->iconvName + ", given by --charset"
               : std::string();
  std::string named;
  if (message.chrs[0]) named += std::string("CHRS: ") + message.chrs;
  if (message.codePage[0])
    named += std::string(named.empty() ? "" : " and ") + "CODEPAGE: " + message.codePage;
  if (named.empty()) {
    if (fallback)
      line = std::string(fallback->iconvName) + ", given by --charset (the message names none)";
    return fallback;
  }
  const Charset* charset = charsetOfKludges(message.chrs, message.codePage);
  std::string orBytes = fallback ? fallbackText : "bytes from 0x80 up shown as \\xNN";
  if (!charset) {
    line = "unknown (" + named + "); " + orBytes;
    return fallback;
  }
  std::string name = charset->iconvName;
  if (!converts(*charset)) {
    line = name + ", named by " + named + ", which this system does not convert; " + orBytes;
    return fallback;
  }
  if (validIn(*charset, file, header)) {
    line = name + ", named by " + named;
    return charset;
  }
  line = name + ", named by " + named + ", but the text is not valid " + name + "; ";
  if (fallback && fallback != charset) {
    line += fallbackText;
    return fallback;
  }
  // Decoding by a set that the text does not follow would make other
  // characters of its bytes: they are shown as they are.
  line += orBytes;
  return nullptr;
}

}  // namespace

void putSafeText(FILE* out, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      std::fputc('^', out);
      std::fputc(c ^ 0x40, out);
    } else if (c >= 0x80) {
      std::fprintf(out, "\\x%02X", c);
    } else {
      std::fputc(c, out);
    }
  }
}

int showMessage(const char* path, FILE* out, const ViewCharsets& charsets) {
  // The path as the viewer's own lines show it: each control as '?'.
  std::string shownPath = shownText(path);
  const char* name = shownPath.c_str();
  // Only a regular file is opened, and opening never waits (on a FIFO, say).
  FILE* file = openStream(path, "rb");
  if (!file) {
    std::fprintf(out, "Can not open message file %s: %s\n", name, reasonText(errno));
    return 1;
  }
  // The header and as much of the text as the reader looks at.
  unsigned char bytes[kMsgHeaderSize + kNetmailTextWindow];
  const unsigned char* header = bytes;
  size_t got = std::fread(bytes, 1, kMsgHeaderSize, file);
  if (got != kMsgHeaderSize) {
    if (std::ferror(file)) {
      std::fprintf(out, "Can not read message file %s: %s\n", name, std::strerror(errno));
    } else {
      std::fprintf(out,
                   "Not a stored message: %s holds %zu bytes, fewer than the 190 of a "
                   "message header\n",
                   name, got);
    }
    std::fclose(file);
    return 1;
  }
  got += std::fread(bytes + kMsgHeaderSize, 1, kNetmailTextWindow, file);
  // A text cut short by a read error is not the message's text.
  if (std::ferror(file)) {
    std::fprintf(out, "Can not read message file %s: %s\n", name, std::strerror(errno));
    std::fclose(file);
    return 1;
  }

  NetmailMessage message;
  if (!parseNetmail(bytes, got, kZoneUnknown, message).done) {
    std::fprintf(out, "Not enough memory to read %s\n", name);
    std::fclose(file);
    return 1;
  }
  const FtnAddress& to = message.toAddress;
  const FtnAddress& from = message.fromAddress;
  uint16_t attribute = message.attribute, flags = message.flags;
  MsgHeader h;
  decodeMsgHeader(header, h);
  TextForm form;
  form.terminal = charsets.terminal;
  std::string charsetLine;
  form.charset = chooseCharset(message, charsets, file, header, charsetLine);

  char problems[256] = "";
  std::fputs("=== ", out);
  putSafeText(out, path, std::strlen(path));
  std::fputs("\nFrom:       ", out);
  putField(out, form, header, kOffFromName, kMsgNameWidth, "from-name", problems, sizeof problems);
  std::fputs(", ", out);
  putAddress(out, from);
  std::fputs("\nTo:         ", out);
  putField(out, form, header, kOffToName, kMsgNameWidth, "to-name", problems, sizeof problems);
  std::fputs(", ", out);
  putAddress(out, to);
  std::fputs("\nSubject:    ", out);
  putField(out, form, header, kOffSubject, kMsgSubjectWidth, "subject", problems, sizeof problems);
  std::fputs("\nDate:       ", out);
  putField(out, TextForm(), header, kOffDateTime, kMsgDateTimeWidth, "date", problems,
           sizeof problems);
  std::fputs("\nAttributes: ", out);
  putAttributeNames(out, h.attribute);
  std::fprintf(out, " (0x%04X)\nFlags:      ", h.attribute);
  putFlagNames(out, flags);
  std::fprintf(out, " (0x%04X)", flags);
  uint16_t added = static_cast<uint16_t>(attribute & ~h.attribute);
  if (added) {
    std::fputs("; the FLAGS line adds ", out);
    putAttributeNames(out, added);
  }
  std::fprintf(out, "\nHeader:     times read %u, cost %u, reply to %u, next reply %u", h.timesRead,
               h.cost, h.replyTo, h.nextReply);
  bool reservedClear = true;
  for (unsigned char b : h.reserved)
    reservedClear = reservedClear && b == 0;
  if (!reservedClear) {
    std::fputs(", reserved", out);
    for (unsigned char b : h.reserved)
      std::fprintf(out, " %02X", b);
  }
  std::fputc('\n', out);
  if (!charsetLine.empty()) {
    std::fputs("Charset:    ", out);
    putSafeText(out, charsetLine.data(), charsetLine.size());
    std::fputc('\n', out);
  }

  TextCount count;
  passText(file, out, form, true, count);
  if (count.kludgeLines == 0) std::fputs("Kludges:    none\n", out);
  if (count.bodyBytes == 0) {
    std::fputs("Body:       empty\n", out);
  } else {
    std::fprintf(out, "Body:       %ld bytes\n", count.bodyBytes);
    passText(file, out, form, false, count);
  }
  if (!count.endedByNul && count.bytes > 0) {
    std::fputs("            (the text is not ended by a NUL)\n", out);
  } else {
    long end = std::ftell(file);
    if (end >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
      long after = std::ftell(file) - end;
      if (after > 0) std::fprintf(out, "            (%ld bytes after the text's NUL)\n", after);
    }
  }
  bool readError = std::ferror(file) != 0;
  int readErrno = errno;
  std::fclose(file);
  if (readError) {
    std::fprintf(out, "Can not read message file %s: %s\n", name, std::strerror(readErrno));
    return 1;
  }
  if (problems[0]) {
    std::fprintf(out, "Malformed message %s: %s\n", name, problems);
    return 1;
  }
  return 0;
}

}  // namespace nw
