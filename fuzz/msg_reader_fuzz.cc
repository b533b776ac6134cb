// The stored-message reader over whole message files: every text it delivers
// is NUL-terminated within the caller's room (each room is a heap block of
// exactly its size, so that any write past it is caught), the header comes
// back as it lies in the file, and the file is left as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "netmail/msg_header.h"
#include "netmail/msg_reader.h"

namespace {

using nw::fuzz::readBytes;
using nw::fuzz::scratchPath;
using nw::fuzz::writeBytes;

std::string letterPath;

FILE* openPlain(const char* name, const char* mode) {
  return std::fopen(name, mode);
}

struct Room {
  explicit Room(size_t size) : size(size), bytes(static_cast<char*>(std::malloc(size))) {
    FUZZ_CHECK(bytes != nullptr);
    std::memset(bytes, 0xA5, size);
  }
  ~Room() { std::free(bytes); }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;
  // The text's length; the NUL must lie within the room.
  size_t text() const {
    const void* nul = std::memchr(bytes, 0, size);
    FUZZ_CHECK(nul != nullptr);
    return static_cast<size_t>(static_cast<const char*>(nul) - bytes);
  }
  size_t size;
  char* bytes;
};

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
  letterPath = scratchPath(".msg");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  writeBytes(letterPath, data, size);
  Room header(nw::kMsgHeaderSize), toName(36), fromName(36), subject(72), msgId(nw::kMsgIdRoom),
      pid(nw::kPidRoom);
  nw::FtnAddress to{7, 7, 7, 7}, from{7, 7, 7, 7};
  uint16_t attribute = 0x5555, flags = 0x5555;
  const int16_t defaultZone = 2;
  int result = nw::readNetmail(letterPath.c_str(), reinterpret_cast<unsigned char*>(header.bytes),
                               toName.bytes, fromName.bytes, subject.bytes, msgId.bytes, pid.bytes,
                               to, from, attribute, flags, openPlain, defaultZone);

  FUZZ_CHECK(readBytes(letterPath) == std::string(reinterpret_cast<const char*>(data), size));
  if (size < nw::kMsgHeaderSize) {
    // Nothing of the caller's is touched.
    FUZZ_CHECK(result == 1);
    FUZZ_CHECK(static_cast<unsigned char>(toName.bytes[0]) == 0xA5);
    FUZZ_CHECK(to.zone == 7 && from.point == 7 && attribute == 0x5555 && flags == 0x5555);
    return 0;
  }
  FUZZ_CHECK(result == 0);
  FUZZ_CHECK(std::memcmp(header.bytes, data, nw::kMsgHeaderSize) == 0);
  FUZZ_CHECK(std::string(toName.bytes, toName.text()) == fieldText(data + nw::kOffToName, 36));
  FUZZ_CHECK(std::string(fromName.bytes, fromName.text()) ==
             fieldText(data + nw::kOffFromName, 36));
  FUZZ_CHECK(std::string(subject.bytes, subject.text()) == fieldText(data + nw::kOffSubject, 72));
  FUZZ_CHECK(to.net == getI16(data + nw::kOffDestNet) &&
             to.node == getI16(data + nw::kOffDestNode));
  FUZZ_CHECK(from.net == getI16(data + nw::kOffOrigNet) &&
             from.node == getI16(data + nw::kOffOrigNode));

  // The text that is looked at: at most 4000 bytes, up to its first NUL.
  const char* text = reinterpret_cast<const char*>(data) + nw::kMsgHeaderSize;
  size_t window = size - nw::kMsgHeaderSize;
  if (window > 4000) window = 4000;
  std::string seen(text, strnlen(text, window));
  if (seen.find("\x01INTL ") == std::string::npos) {
    FUZZ_CHECK(to.zone == defaultZone && from.zone == defaultZone);
  }
  if (seen.find("\x01"
                "FMPT ") == std::string::npos)
    FUZZ_CHECK(from.point == 0);
  if (seen.find("\x01TOPT ") == std::string::npos) FUZZ_CHECK(to.point == 0);
  if (seen.find("\x01"
                "FLAGS ") == std::string::npos) {
    FUZZ_CHECK(flags == 0 && attribute == static_cast<uint16_t>(getI16(data + nw::kOffAttribute)));
  }

  size_t idLength = msgId.text();
  FUZZ_CHECK(idLength <= 49);
  if (seen.find("\x01MSGID: ") == std::string::npos) FUZZ_CHECK(idLength == 0);
  if (idLength > 0) FUZZ_CHECK(seen.find(std::string(msgId.bytes, idLength)) != std::string::npos);

  size_t pidLength = pid.text();
  FUZZ_CHECK(pidLength <= 99);
  if (seen.find("\x01PID:") == std::string::npos) FUZZ_CHECK(pidLength == 0);
  FUZZ_CHECK(std::memchr(pid.bytes, '\r', pidLength) == nullptr);
  FUZZ_CHECK(std::memchr(pid.bytes, '\x01', pidLength) == nullptr);
  if (pidLength > 0) FUZZ_CHECK(seen.find(std::string(pid.bytes, pidLength)) != std::string::npos);
  return 0;
}
