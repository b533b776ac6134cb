#include "driver/msg_view.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/outside_text.h"
#include "netmail/address.h"
#include "netmail/attributes.h"
#include "netmail/msg_header.h"
#include "netmail/msg_reader.h"
#include "netmail/netmail_message.h"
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

// A text field of the header: its text up to the NUL, or the whole field
// when it holds none. Notes in problems what is wrong with it.
void putField(FILE* out, const unsigned char* header, size_t offset, size_t width,
              const char* fieldName, char* problems, size_t problemRoom) {
  const char* field = reinterpret_cast<const char*>(header + offset);
  const void* nul = std::memchr(field, '\0', width);
  size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : width;
  putSafeText(out, field, length);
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

void passText(FILE* file, FILE* out, bool kludges, TextCount& count) {
  count = TextCount();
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
      if (kludges == inKludge) std::fputc('\n', out);
      lineStart = true;
      continue;
    }
    if (kludges == inKludge) {
      char byte = static_cast<char>(c);
      putSafeText(out, &byte, 1);
    }
  }
  // A last line without its CR still ends a line of the view.
  if (!lineStart && kludges == inKludge) std::fputc('\n', out);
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

int showMessage(const char* path, FILE* out) {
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

  char problems[256] = "";
  std::fputs("=== ", out);
  putSafeText(out, path, std::strlen(path));
  std::fputs("\nFrom:       ", out);
  putField(out, header, kOffFromName, kMsgNameWidth, "from-name", problems, sizeof problems);
  std::fputs(", ", out);
  putAddress(out, from);
  std::fputs("\nTo:         ", out);
  putField(out, header, kOffToName, kMsgNameWidth, "to-name", problems, sizeof problems);
  std::fputs(", ", out);
  putAddress(out, to);
  std::fputs("\nSubject:    ", out);
  putField(out, header, kOffSubject, kMsgSubjectWidth, "subject", problems, sizeof problems);
  std::fputs("\nDate:       ", out);
  putField(out, header, kOffDateTime, kMsgDateTimeWidth, "date", problems, sizeof problems);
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

  TextCount count;
  passText(file, out, true, count);
  if (count.kludgeLines == 0) std::fputs("Kludges:    none\n", out);
  if (count.bodyBytes == 0) {
    std::fputs("Body:       empty\n", out);
  } else {
    std::fprintf(out, "Body:       %ld bytes\n", count.bodyBytes);
    passText(file, out, false, count);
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
