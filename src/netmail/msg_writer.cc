#include "netmail/msg_writer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/decimal.h"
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

// Longest wait for the clock to pass the last serial of a run, where the
// store cannot be written. The gap is at most a slot of 1/256 s for each
// message of a run shorter than that; a clock that was set back is not
// waited for.
constexpr int kMaxSerialWaitMs = 8;

// The most that a stored serial is believed ahead of the clock: an hour of
// slots. Runs that follow each other faster than a slot for each message
// carry the serials ahead of the clock by the difference, far less than that;
// a stored value further ahead is not one this program wrote.
constexpr int32_t kMaxStoredLead = 3600 * 256;

// The number at the start of a name, read as "%ld" reads it: white space, an
// optional sign, decimal digits. Values beyond 32 bits stop at the limits.
bool leadingNumber(const char* name, int32_t& value) {
  DecimalNumber number = readDecimal(name, nullptr, NumberOverflow::kSaturate);
  value = number.value;
  return number.hasDigits;
}

// The number of a name within the numbering (1 to kLastMsgNumber); 0 for a
// name without a number, with one below 1, or with one past the numbering,
// which counts for nothing.
int32_t numberOfName(const char* name) {
  int32_t number;
  if (!leadingNumber(name, number) || number < 1 || number > kLastMsgNumber) return 0;
  return number;
}

struct Highest {
  bool any = false;
  int32_t value = 0;
};

void noteName(const char* name, void* context) {
  Highest& highest = *static_cast<Highest*>(context);
  highest.any = true;
  int32_t number = numberOfName(name);
  if (number > highest.value) highest.value = number;
}

void noteNumber(const char* name, void* context) {
  int32_t number = numberOfName(name);
  if (number > 0) static_cast<std::vector<int32_t>*>(context)->push_back(number);
}

// The clock as a serial: seconds shifted left by 8, the 1/256 s slot below.
uint32_t clockSerial() {
  CalendarTime now = calendarNow();
  int32_t micro = now.microseconds < 0 ? 0 : now.microseconds > 999999 ? 999999 : now.microseconds;
  uint32_t slot = static_cast<uint32_t>(micro) * 256u / 1000000u;
  return (static_cast<uint32_t>(static_cast<uint64_t>(now.seconds) & 0xffffffu) << 8) | slot;
}

// The length of a kludge value up to its first control byte, so that the
// value stays on its own line.
int lineValueLength(const char* text) {
  int length = 0;
  while (static_cast<unsigned char>(text[length]) >= 0x20)
    ++length;
  return length;
}

// Puts a text into a header field as putMsgText does, each C0 control byte
// and DEL shown as '?', so that no text of a sender (a name, a subject) can
// carry a line end or a kludge into the header. Bytes from 0x80 up are kept:
// they are letters of the message's character set.
void putHeaderText(char* field, size_t width, const char* text) {
  putMsgText(field, width, text);
  for (size_t i = 0; i < width && field[i] != '\0'; ++i) {
    unsigned char c = static_cast<unsigned char>(field[i]);
    if (c < 0x20 || c == 0x7f) field[i] = '?';
  }
}

// The name of a message while it is written: no tosser takes it for one.
constexpr const char* kTempStem = "nodeward";

// Gives the message the name number.msg in dir, its full path in path;
// kTaken when another file has that name. With deferredSyncs, the directory
// is flushed by deferredSyncs.flush().
enum class Naming { kNamed, kTaken, kFailed };
Naming nameMessage(NewFile& file, const std::string& dir, int64_t number, std::string& path,
                   DirectorySyncs* deferredSyncs) {
  char name[24];
  std::snprintf(name, sizeof name, "%ld.msg", static_cast<long>(number));
  if (dir.size() + std::strlen(name) > static_cast<size_t>(kMaxMsgPath)) {
    errno = ENAMETOOLONG;
    return Naming::kFailed;
  }
  path = dir + name;
  errno = 0;
  switch (file.publish(path.c_str(), deferredSyncs)) {
    case NewFile::kPublished:
      return Naming::kNamed;
    case NewFile::kNameTaken:
      return Naming::kTaken;
    case NewFile::kNotPublished:
      break;
  }
  return Naming::kFailed;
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

NetmailWriter::NetmailWriter(const char* serialStore)
    : serialStore_(serialStore ? serialStore : "") {}

StagedMessage::StagedMessage() = default;
StagedMessage::~StagedMessage() = default;
StagedMessage::StagedMessage(StagedMessage&& other) noexcept = default;
StagedMessage& StagedMessage::operator=(StagedMessage&& other) noexcept = default;

void StagedMessage::drop() {
  file_.reset();
  netmailDir_.clear();
}

Outcome NetmailWriter::stage(const char* netmailDir, const NetmailMessage& message, OpenFn openFn,
                             StagedMessage& staged) {
  staged.drop();
  errno = 0;
  Outcome written = writeStaged(netmailDir, message, openFn, staged);
  if (!written.done) staged.drop();
  return written;
}

Outcome NetmailWriter::publish(StagedMessage& staged, std::string& path,
                               DirectorySyncs* deferredSyncs) {
  if (!staged.staged()) {
    path.clear();
    return Outcome::failure(EINVAL);
  }
  errno = 0;
  path = nameStaged(staged, deferredSyncs);
  int error = errno;
  staged.drop();
  return path.empty() ? Outcome::failure(error) : Outcome::success();
}

Outcome NetmailWriter::write(const char* netmailDir, const NetmailMessage& message, OpenFn openFn,
                             std::string& path, DirectorySyncs* deferredSyncs) {
  path.clear();
  StagedMessage staged;
  Outcome written = stage(netmailDir, message, openFn, staged);
  return written.done ? publish(staged, path, deferredSyncs) : written;
}

// The message written into staged's file and flushed to disk, as stage says;
// not done with the reason from errno.
Outcome NetmailWriter::writeStaged(const char* netmailDir, const NetmailMessage& message,
                                   OpenFn openFn, StagedMessage& staged) {
  if (!netmailDir) return Outcome::failure(0);
  std::string dir = withDirSeparator(netmailDir);
  // A directory whose path leaves no room even for the shortest name is
  // refused before anything is written.
  if (dir.size() + std::strlen("2.msg") > static_cast<size_t>(kMaxMsgPath))
    return Outcome::failure(ENAMETOOLONG);
  staged.file_.reset(new (std::nothrow) NewFile);
  if (!staged.file_) return Outcome::failure(ENOMEM);
  NewFile& file = *staged.file_;
  errno = 0;
  if (!file.create(dir + kTempStem, openFn, "wbxu")) return Outcome::failure(errno);
  FILE* stream = file.stream();

  const FtnAddress& to = message.toAddress;
  const FtnAddress& from = message.fromAddress;
  MsgHeader header = emptyMsgHeader();
  putHeaderText(header.fromName, kMsgNameWidth, message.fromName);
  putHeaderText(header.toName, kMsgNameWidth, message.toName);
  putHeaderText(header.subject, kMsgSubjectWidth, message.subject);
  LocalDateTime now = localNow();
  formatMsgDateTime(header.dateTime, now.year, now.month, now.day, now.hour, now.minute,
                    now.second);
  header.destNode = to.node;
  header.origNode = from.node;
  header.cost = message.cost;
  header.origNet = from.net;
  header.destNet = to.net;
  header.attribute = message.attribute;
  unsigned char raw[kMsgHeaderSize];
  encodeMsgHeader(header, raw);
  // The header is pushed out at once, so that a full disk shows before the
  // message takes a serial.
  if (std::fwrite(raw, 1, kMsgHeaderSize, stream) != kMsgHeaderSize || std::fflush(stream) != 0)
    return Outcome::failure(errno);

  // A failure of the writes that follow shows when the file goes to disk.
  if (to.point != 0) std::fprintf(stream, "%cTOPT %d\r", kKludge, to.point);
  if (from.point != 0) std::fprintf(stream, "%cFMPT %d\r", kKludge, from.point);
  std::fprintf(stream, "%cINTL %d:%d/%d %d:%d/%d\r", kKludge, to.zone, to.net, to.node, from.zone,
               from.net, from.node);
  if (message.flags != 0) {
    std::fprintf(stream, "%cFLAGS", kKludge);
    for (int bit = 0; bit < 16; ++bit) {
      if (message.flags & (1u << bit)) std::fprintf(stream, " %s", flagNames[bit]);
    }
    std::fputc('\r', stream);
  }
  std::fprintf(stream, "%cMSGID: %s %08lx\r", kKludge, formatAddress(from).c_str(),
               static_cast<unsigned long>(nextSerial()));
  int replyLength = lineValueLength(message.replyId);
  if (replyLength > 0)
    std::fprintf(stream, "%cREPLY: %.*s\r", kKludge, replyLength, message.replyId);
  if (message.hasPid) {
    std::fprintf(stream, "%cPID: %.*s\r", kKludge, lineValueLength(message.pid), message.pid);
  }
  if (message.body) std::fwrite(message.body, 1, std::strlen(message.body) + 1, stream);
  if (!file.flushToDisk()) return Outcome::failure(errno);
  staged.netmailDir_ = netmailDir;
  return Outcome::success();
}

// The serial that the store holds; false when there is none to be read.
bool NetmailWriter::readStoredSerial(uint32_t& serial) const {
  if (serialStore_.empty()) return false;
  FILE* file = openStream(serialStore_.c_str(), "rb");
  if (!file) return false;
  char text[9];
  bool read = std::fread(text, 1, sizeof text, file) == sizeof text && text[8] == '\n';
  std::fclose(file);
  if (!read) return false;
  serial = 0;
  for (int i = 0; i < 8; ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    serial = serial << 4 | static_cast<uint32_t>(digit);
  }
  return true;
}

// Puts serial into the store; false when it cannot be written whole. The
// file is written over in place once it exists, so that no moment leaves it
// empty.
bool NetmailWriter::storeSerial(uint32_t serial) const {
  if (serialStore_.empty()) return false;
  char text[10];
  std::snprintf(text, sizeof text, "%08lx\n", static_cast<unsigned long>(serial));
  FILE* file = openStream(serialStore_.c_str(), "r+b");
  bool created = false;
  if (!file) created = (file = openStream(serialStore_.c_str(), "wbx")) != nullptr;
  if (!file) return false;
  bool written = std::fwrite(text, 1, 9, file) == 9;
  bool stored = std::fclose(file) == 0 && written;
  // A store made just now that did not take the serial (a full disk) goes
  // again: the node's files stay as they were.
  if (!stored && created) removeFile(serialStore_.c_str());
  return stored;
}

uint32_t NetmailWriter::nextSerial() {
  if (!serialSeeded_) seedSerial();
  if (serialUsed_) {
    ++serial_;
  } else {
    // The first serial lies above the last one of a run that ended before
    // the clock had passed it.
    uint32_t stored;
    if (readStoredSerial(stored)) {
      int32_t lead = static_cast<int32_t>(stored + 1 - serial_);
      if (lead > 0 && lead <= kMaxStoredLead) serial_ = stored + 1;
    }
  }
  serialUsed_ = true;
  return serial_;
}

// Gives the staged message the next free number of its netmail directory;
// its full path, or an empty one (the reason in errno) when it got none. The
// highest number is read only now, when the file is ready, and a number that
// another program has taken meanwhile is passed over: no file is ever
// replaced. When the numbering ends above the highest number, the lowest
// free numbers are taken instead.
std::string NetmailWriter::nameStaged(StagedMessage& staged, DirectorySyncs* deferredSyncs) {
  NewFile& file = *staged.file_;
  const char* netmailDir = staged.netmailDir_.c_str();
  std::string dir = withDirSeparator(netmailDir);
  // A later message of the run in the directory of the one before follows
  // the number that one got, without a listing of its own: the run's first
  // listing found the highest number, the run has added the ones after it,
  // and a number another program took since is passed over all the same.
  // The first listing of a run also clears what ended runs left unfinished.
  int32_t highest = lastNamed_ > 0 && dir == lastNamedDir_
                        ? lastNamed_
                        : highestMsgNumber(netmailDir, !staleCleared_);
  staleCleared_ = true;
  std::string path;
  int tries = 0;
  for (int64_t number = highest < 1 ? kFirstMsgNumber : int64_t(highest) + 1;
       number <= kLastMsgNumber && tries < kMaxNumberTries; ++number, ++tries) {
    Naming naming = nameMessage(file, dir, number, path, deferredSyncs);
    if (naming == Naming::kNamed) {
      lastNamedDir_ = dir;
      lastNamed_ = static_cast<int32_t>(number);
      return path;
    }
    if (naming == Naming::kFailed) return std::string();
  }
  if (tries < kMaxNumberTries) {
    // The numbers that the listing shows taken are passed over at once; one
    // taken since is passed over when its name is refused.
    std::vector<int32_t> taken;
    listMsgFiles(dir, noteNumber, &taken);
    std::sort(taken.begin(), taken.end());
    auto next = taken.begin();
    for (int64_t number = kFirstMsgNumber; number <= kLastMsgNumber && tries < kMaxNumberTries;
         ++number) {
      while (next != taken.end() && *next < number)
        ++next;
      if (next != taken.end() && *next == number) continue;
      ++tries;
      Naming naming = nameMessage(file, dir, number, path, deferredSyncs);
      if (naming == Naming::kNamed) return path;
      if (naming == Naming::kFailed) return std::string();
    }
  }
  errno = EEXIST;
  return std::string();
}

void NetmailWriter::seedSerial() {
  if (serialSeeded_) return;
  serial_ = clockSerial();
  serialSeeded_ = true;
}

void NetmailWriter::endSerials() {
  if (!serialUsed_) return;
  if (static_cast<int32_t>(clockSerial() - serial_) > 0) return;
  if (storeSerial(serial_)) return;
  for (int waited = 0; waited < kMaxSerialWaitMs; ++waited) {
    if (static_cast<int32_t>(clockSerial() - serial_) > 0) return;
    sleepMilliseconds(1);
  }
}

}  // namespace nw
