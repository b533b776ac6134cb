/*
 * Words what the commands print and log about netmail: a write that failed, and a letter that was
 * read. noteLetter builds its line from loggedName, which decodes a name only when that can be
 * done without loss and otherwise falls back on the stored bytes.
 */
#include "driver/netmail_report.h"

#include <cstring>

#include "base/outside_text.h"
#include "base/report.h"
#include "driver/run_log.h"
#include "netmail/address.h"
#include "netmail/charset_names.h"
#include "platform/charset.h"

namespace nw {

void reportUnwritten(const Outcome& written, const DosStr& netmailDir) {
  int error = written.error;
  if (netmailDir.isNull()) {
    reportFailure("Netmail directory (NMAIL) is not set\n");
  } else {
    reportFileFailure(error, "Can not write netmail message in %s\n", netmailDir.text);
  }
}

namespace {

// Gives decodeText something to put in place of an invalid byte. loggedName drops the whole
// decoded text in that case, so this '?' does not reach the log.
void invalidByte(std::string& utf8, unsigned char) {
  utf8 += '?';
}

}  // namespace

std::string loggedName(const NetmailMessage& letter, const char* name) {
  size_t length = std::strlen(name);
  bool ascii = true;
  // A name with no byte from 0x80 up skips the decoding, whatever set the letter names.
  for (size_t i = 0; i < length && ascii; ++i)
    ascii = static_cast<unsigned char>(name[i]) < 0x80;
  const Charset* charset = ascii ? nullptr : charsetOfKludges(letter.chrs, letter.codePage);
  std::string decoded;
  if (!charset || decodeText(*charset, name, length, decoded, invalidByte) != 0)
    return shownText(name);
  std::string shown;
  appendShownUtf8Text(shown, decoded.data(), decoded.size());
  return shown;
}

void noteLetter(const char* path, const NetmailMessage& letter) {
  // The tosser's copy of a letter lies where the SysOp may not find it: the
  // sender and the MSGID name the letter too.
  std::string text = "letter " + shownText(path) + " from " + formatAddress(letter.fromAddress) +
                     " \"" + loggedName(letter, letter.fromName) + "\" to \"" +
                     loggedName(letter, letter.toName) + "\", " +
                     (letter.msgId[0] ? "MSGID " : "no MSGID") + shownText(letter.msgId) + "\n";
  noteUtf8Text(kLogDetail, text);
}

}  // namespace nw
