// The stored-message reader over whole message files, read from their
// bytes: every text it delivers is NUL-terminated within its room, the
// header comes back as it lies in the bytes, and a message too short for its
// header leaves the caller's value as it was. The value lies in a heap block
// of exactly its size and its rooms are arrays that the reader fills by index,
// so that the sanitizers catch a write past any room.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "netmail/msg_header.h"
#include "netmail/msg_reader.h"
#include "netmail/netmail_message.h"

namespace {

// The length of a delivered text; its NUL must lie within its room.
template <size_t Room>
size_t textIn(const char (&room)[Room]) {
  const void* nul = std::memchr(room, 0, Room);
  FUZZ_CHECK(nul != nullptr);
  return static_cast<size_t>(static_cast<const char*>(nul) - room);
}

template <size_t Room>
std::string text(const char (&room)[Room]) {
  return std::string(room, textIn(room));
}

// The header field as a caller should see it: up to its NUL, and without its
// last byte when it has none.
std::string fieldText(const uint8_t* field, size_t width) {
  const void* nul = std::memchr(field, 0, width);
  size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : width - 1;
  return std::string(reinterpret_cast<const char*>(field), length);
}

int16_t getI16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nw::fuzz::quietProgram();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<nw::NetmailMessage> message(new nw::NetmailMessage);
  nw::NetmailMessage& m = *message;
  std::memset(m.toName, 0xA5, sizeof m.toName);
  m.toAddress = m.fromAddress = nw::FtnAddress{7, 7, 7, 7};
  m.attribute = m.flags = 0x5555;
  const int16_t defaultZone = 2;
  bool done = nw::parseNetmail(data, size, defaultZone, m).done;
  const nw::FtnAddress& to = m.toAddress;
  const nw::FtnAddress& from = m.fromAddress;

  if (size < nw::kMsgHeaderSize) {
    // Nothing of the caller's is touched.
    FUZZ_CHECK(!done);
    FUZZ_CHECK(static_cast<unsigned char>(m.toName[0]) == 0xA5);
    FUZZ_CHECK(to.zone == 7 && from.point == 7 && m.attribute == 0x5555 && m.flags == 0x5555);
    return 0;
  }
  FUZZ_CHECK(done);
  FUZZ_CHECK(std::memcmp(m.rawHeader, data, nw::kMsgHeaderSize) == 0);
  FUZZ_CHECK(text(m.toName) == fieldText(data + nw::kOffToName, 36));
  FUZZ_CHECK(text(m.fromName) == fieldText(data + nw::kOffFromName, 36));
  FUZZ_CHECK(text(m.subject) == fieldText(data + nw::kOffSubject, 72));
  FUZZ_CHECK(text(m.dateTime) == fieldText(data + nw::kOffDateTime, 20));
  FUZZ_CHECK(m.cost == static_cast<uint16_t>(getI16(data + nw::kOffCost)));
  FUZZ_CHECK(to.net == getI16(data + nw::kOffDestNet) &&
             to.node == getI16(data + nw::kOffDestNode));
  FUZZ_CHECK(from.net == getI16(data + nw::kOffOrigNet) &&
             from.node == getI16(data + nw::kOffOrigNode));
  FUZZ_CHECK(textIn(m.replyId) == 0 && m.body == nullptr);

  // The text that is looked at: at most 4000 bytes, up to its first NUL.
  const char* after = reinterpret_cast<const char*>(data) + nw::kMsgHeaderSize;
  size_t window = size - nw::kMsgHeaderSize;
  if (window > nw::kNetmailTextWindow) window = nw::kNetmailTextWindow;
  std::string seen(after, strnlen(after, window));
  if (seen.find("\x01INTL ") == std::string::npos) {
    FUZZ_CHECK(to.zone == defaultZone && from.zone == defaultZone);
  }
  if (seen.find("\x01"
                "FMPT ") == std::string::npos)
    FUZZ_CHECK(from.point == 0);
  if (seen.find("\x01TOPT ") == std::string::npos) FUZZ_CHECK(to.point == 0);
  if (seen.find("\x01"
                "FLAGS ") == std::string::npos) {
    FUZZ_CHECK(m.flags == 0 &&
               m.attribute == static_cast<uint16_t>(getI16(data + nw::kOffAttribute)));
  }

  size_t idLength = textIn(m.msgId);
  FUZZ_CHECK(idLength <= 49);
  if (seen.find("\x01MSGID: ") == std::string::npos) FUZZ_CHECK(idLength == 0);
  if (idLength > 0) FUZZ_CHECK(seen.find(std::string(m.msgId, idLength)) != std::string::npos);

  size_t pidLength = textIn(m.pid);
  FUZZ_CHECK(pidLength <= 99);
  FUZZ_CHECK(m.hasPid == (seen.find("\x01PID:") != std::string::npos));
  if (!m.hasPid) FUZZ_CHECK(pidLength == 0);
  FUZZ_CHECK(std::memchr(m.pid, '\r', pidLength) == nullptr);
  FUZZ_CHECK(std::memchr(m.pid, '\x01', pidLength) == nullptr);
  if (pidLength > 0) FUZZ_CHECK(seen.find(std::string(m.pid, pidLength)) != std::string::npos);
  return 0;
}
