#include "netmail/msg_writer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "netmail/attributes.h"
#include "netmail/msg_header.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace nw {

namespace {

constexpr char kKludge = '\x01';

// A tosser unpacking a large packet creates many numbers in a burst; the
// bound only stops a runaway.
constexpr int kMaxNumberTries = 10000;

// Longest wait for the clock to pass the last serial of a run. The gap is at
// most a slot of 1/256 s for each message of a run shorter than that; a clock
// that was set back is not waited for.
constexpr int kMaxSerialWaitMs = 8;

uint32_t msgSerial = 0;
bool serialSeeded = false;
bool serialUsed = false;
char writtenPath[kMaxMsgPath + 1];
bool staleCleared = false;

// The number at the start of a name, read as "%ld" reads it: white space, an
// optional sign, decimal digits. Values beyond 32 bits stop at the limits.
bool leadingNumber(const char* name, int32_t& value) {
  const char* p = name;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  int64_t number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (number <= INT32_MAX) number = number * 10 + (*p - '0');
  }
  if (negative) number = -number;
  value = static_cast<int32_t>(number > INT32_MAX   ? INT32_MAX
                               : number < INT32_MIN ? INT32_MIN
                                                    : number);
  return true;
}

struct Highest {
  bool any = false;
  int32_t value = 0;
};

void noteName(const char* name, void* context) {
  Highest& highest = *static_cast<Highest*>(context);
  highest.any = true;
  int32_t number;
  if (leadingNumber(name, number) && number > highest.value) highest.value = number;
}

// The clock as a serial: seconds shifted left by 8, the 1/256 s slot below.
uint32_t clockSerial() {
  CalendarTime now = calendarNow();
  int32_t micro = now.microseconds < 0 ? 0 : now.microseconds > 999999 ? 999999 : now.microseconds;
  uint32_t slot = static_cast<uint32_t>(micro) * 256u / 1000000u;
  return (static_cast<uint32_t>(static_cast<uint64_t>(now.seconds) & 0xffffffu) << 8) | slot;
}

uint32_t nextSerial() {
  if (!serialSeeded) {
    seedMsgSerial();
  } else if (serialUsed) {
    ++msgSerial;
  }
  serialUsed = true;
  return msgSerial;
}

// The length of a kludge value up to its first control byte, so that the
// value stays on its own line.
int lineValueLength(const char* text) {
  int length = 0;
  while (static_cast<unsigned char>(text[length]) >= 0x20)
    ++length;
  return length;
}

// The name of a message while it is written: no tosser takes it for one.
constexpr const char* kTempStem = "nodeward";

// Gives the whole message the next free number of netmailDir; the full path
// goes into writtenPath. The highest number is read only now, when the file
// is ready, and a number that another program has taken meanwhile is passed
// over: no file is ever replaced.
const char* publishMessage(NewFile& file, const char* netmailDir, const std::string& dir) {
  // The first listing of a run also clears what ended runs left unfinished.
  int32_t highest = highestMsgNumber(netmailDir, !staleCleared);
  staleCleared = true;
  int64_t number = highest < 1 ? 2 : static_cast<int64_t>(highest) + 1;
  for (int tries = 0; tries < kMaxNumberTries && number <= INT32_MAX; ++tries, ++number) {
    char name[24];
    std::snprintf(name, sizeof name, "%ld.msg", static_cast<long>(number));
    if (dir.size() + std::strlen(name) > static_cast<size_t>(kMaxMsgPath)) return nullptr;
    std::memcpy(writtenPath, dir.data(), dir.size());
    std::strcpy(writtenPath + dir.size(), name);
    NewFile::Publication result = file.publish(writtenPath);
    if (result == NewFile::kPublished) return writtenPath;
    if (result == NewFile::kNotPublished) return nullptr;
  }
  return nullptr;
}

}  // namespace

int32_t highestMsgNumber(const char* dir, bool clearStale) {
  if (!dir) return -1;
  Highest highest;
  if (!listMsgFiles(withDirSeparator(dir), noteName, &highest, clearStale ? kTempStem : nullptr) ||
      !highest.any)
    return -1;
  return highest.value;
}

const char* writeNetmail(const char* netmailDir, const char* toName, const char* fromName,
                         const FtnAddress& toAddress, const FtnAddress& fromAddress,
                         const char* subject, const char* replyId, int attribute, int flags,
                         int cost, const char* pid, const char* body, OpenFn openFn,
                         bool (*beforePublish)(void* context), void* context) {
  if (!netmailDir) return nullptr;
  std::string dir = withDirSeparator(netmailDir);
  // A directory whose path leaves no room even for the shortest name is
  // refused before anything is written.
  if (dir.size() + std::strlen("2.msg") > static_cast<size_t>(kMaxMsgPath)) return nullptr;
  NewFile file;
  if (!file.create(dir + kTempStem, openFn, "wbxu")) return nullptr;
  FILE* stream = file.stream();

  MsgHeader header = emptyMsgHeader();
  putMsgText(header.fromName, kMsgNameWidth, fromName);
  putMsgText(header.toName, kMsgNameWidth, toName);
  putMsgText(header.subject, kMsgSubjectWidth, subject);
  LocalDateTime now = localNow();
  formatMsgDateTime(header.dateTime, now.year, now.month, now.day, now.hour, now.minute,
                    now.second);
  header.destNode = toAddress.node;
  header.origNode = fromAddress.node;
  header.cost = static_cast<uint16_t>(cost);
  header.origNet = fromAddress.net;
  header.destNet = toAddress.net;
  header.attribute = static_cast<uint16_t>(attribute);
  unsigned char raw[kMsgHeaderSize];
  encodeMsgHeader(header, raw);
  // The header is pushed out at once, so that a full disk shows before the
  // message takes a serial.
  if (std::fwrite(raw, 1, kMsgHeaderSize, stream) != kMsgHeaderSize || std::fflush(stream) != 0)
    return nullptr;

  // A failure of the writes that follow shows when the file goes to disk.
  if (toAddress.point != 0) std::fprintf(stream, "%cTOPT %d\r", kKludge, toAddress.point);
  if (fromAddress.point != 0) std::fprintf(stream, "%cFMPT %d\r", kKludge, fromAddress.point);
  std::fprintf(stream, "%cINTL %d:%d/%d %d:%d/%d\r", kKludge, toAddress.zone, toAddress.net,
               toAddress.node, fromAddress.zone, fromAddress.net, fromAddress.node);
  uint16_t flagWord = static_cast<uint16_t>(flags);
  if (flagWord != 0) {
    std::fprintf(stream, "%cFLAGS", kKludge);
    for (int bit = 0; bit < 16; ++bit) {
      if (flagWord & (1u << bit)) std::fprintf(stream, " %s", flagNames[bit]);
    }
    std::fputc('\r', stream);
  }
  std::fprintf(stream, "%cMSGID: %s %08lx\r", kKludge, formatAddress(fromAddress),
               static_cast<unsigned long>(nextSerial()));
  if (replyId && lineValueLength(replyId) > 0) {
    std::fprintf(stream, "%cREPLY: %.*s\r", kKludge, lineValueLength(replyId), replyId);
  }
  if (pid) std::fprintf(stream, "%cPID: %.*s\r", kKludge, lineValueLength(pid), pid);
  if (body) std::fwrite(body, 1, std::strlen(body) + 1, stream);
  if (beforePublish && !beforePublish(context)) return nullptr;
  return publishMessage(file, netmailDir, dir);
}

void seedMsgSerial() {
  if (serialSeeded) return;
  msgSerial = clockSerial();
  serialSeeded = true;
}

void waitPastMsgSerials() {
  if (!serialUsed) return;
  for (int waited = 0; waited < kMaxSerialWaitMs; ++waited) {
    if (static_cast<int32_t>(clockSerial() - msgSerial) > 0) return;
    sleepMilliseconds(1);
  }
}

void resetMsgSerialForTesting() {
  staleCleared = false;
  msgSerial = 0;
  serialSeeded = false;
  serialUsed = false;
}

}  // namespace nw
