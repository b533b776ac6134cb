// Writes stored netmail messages (N.msg) into a netmail directory: the header,
// the kludge lines TOPT, FMPT, INTL, FLAGS, MSGID, REPLY and PID, the body.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "base/outcome.h"
#include "netmail/netmail_message.h"
#include "netmail/open_fn.h"

namespace nw {

class DirectorySyncs;
class NewFile;

// The longest full path of a written message; longer ones are refused.
constexpr int kMaxMsgPath = 255;

// The numbering of messages: the numbers that a message takes, from 2 (1 is
// the tossers' high-water mark) to 2147483646, the last below the limit of
// a 32-bit number, which the tossers read (a reading that stops at the
// limit cannot tell 2147483647 from a larger number). A name whose number is
// past the numbering (2147483647.msg, 99999999999.msg) counts for nothing.
constexpr int32_t kFirstMsgNumber = 2;
constexpr int32_t kLastMsgNumber = INT32_MAX - 1;

// The highest message number among the *.msg files of dir: each name read as
// a decimal number at its start (after optional white space and sign), so
// 12abc.MSG counts as 12; a number past the numbering counts as none. 0 when
// no name starts with a number of the numbering; -1 when dir is null, cannot
// be listed or holds no *.msg file. With clearStale, the messages that ended
// runs left unfinished in dir go on the way (see removeStaleTempFiles).
int32_t highestMsgNumber(const char* dir, bool clearStale = false);

// A message written whole and flushed to disk, waiting under no name of a
// message for NetmailWriter::publish; a tosser or a listing of the netmail
// directory does not see it. Move-only; a message that is not published is
// dropped by drop() or the destructor, and nothing of it stays.
class StagedMessage {
 public:
  StagedMessage();
  ~StagedMessage();
  StagedMessage(StagedMessage&& other) noexcept;
  StagedMessage& operator=(StagedMessage&& other) noexcept;
  StagedMessage(const StagedMessage&) = delete;
  StagedMessage& operator=(const StagedMessage&) = delete;

  bool staged() const { return file_ != nullptr; }  // holds a message to publish
  void drop();

 private:
  friend class NetmailWriter;
  std::unique_ptr<NewFile> file_;
  std::string netmailDir_;  // as the caller gave it
};

// The writer of a run's messages: it numbers them in the netmail directory
// and gives each the run's next MSGID serial. A command makes one for the
// run, so every message of it shares one series of serials.
//
// MSGID serials: the first message of a run takes the calendar time in
// seconds shifted left by 8, with the sub-second clock in the low 8 bits
// (slots of 1/256 s), as seedSerial took it or, without that, as the message
// is staged; every later message of the run takes the serial after the one
// staged before it. The first serial is also above the one that the serial store
// holds, when that is ahead of the clock's. When the run ends before the
// clock's own value has passed the last serial used, endSerials keeps that
// serial in the store or, where the store cannot be written, waits (a few
// milliseconds at most) until the clock has passed it; so a run that starts
// after this one has ended seeds above every serial of this one.
// That holds for runs that follow each other on one machine whose clock moves
// forward. It does not hold for runs that overlap in time (two at once may
// seed the same value, or one's consecutive serials may reach the other's),
// nor after the clock is set back, and the serial space repeats every
// 2^32 / 256 seconds (about 194 days).
class NetmailWriter {
 public:
  // serialStore is the file that carries the last serial of a run to the
  // next one, when the clock has not passed it yet: a file of the node's
  // own, beside its data file, which no peer reads; it holds the serial as 8
  // hexadecimal digits and a line feed. Empty or null: no store. It is read
  // before the first serial of the run and written by endSerials.
  explicit NetmailWriter(const char* serialStore = nullptr);

  // Stages message for netmailDir: writes it whole into a new file that has
  // no name a tosser takes for a message (or no name at all, see NewFile),
  // created through openFn with the mode "wbxu", and flushes it to disk. It
  // takes the run's next MSGID serial now, so the serials follow the order
  // in which messages are staged; its number comes only with publish. Done,
  // staged holding it; or not done, staged empty: netmailDir null (reason 0),
  // no memory for it (ENOMEM), the file could not be created or written
  // whole, or netmailDir leaves no room for a name within kMaxMsgPath
  // (ENAMETOOLONG). Nothing of a message that is not staged stays behind.
  //
  // The header takes the names, the subject, the addresses' nets and nodes,
  // cost and attribute, and the local time of staging as its date; in the
  // names and the subject each control byte below 0x20 and DEL (0x7f) is
  // written as '?', bytes from 0x80 up as they are. Then
  // follow the kludge lines: TOPT and FMPT for points other than 0, INTL
  // always, FLAGS when flags is not 0, MSGID of fromAddress and the run's
  // next serial, REPLY when replyId holds a character before its first
  // control byte, PID when hasPid (both values end at their first control
  // byte, so that each stays on its line); then the body with its NUL when
  // there is one. msgId, dateTime and rawHeader are not used.
  Outcome stage(const char* netmailDir, const NetmailMessage& message, OpenFn openFn,
                StagedMessage& staged);

  // Publishes a staged message: gives it the number after the highest one
  // present in its directory, 2 in a directory without one; when that number
  // would be past the numbering, the lowest number from 2 that no *.msg name
  // holds. The highest number is read now (for a later message of the run
  // in the same directory, the number that the one before got takes its
  // place), and the number is given in one step that never replaces a file:
  // a number that another program took in the meantime is passed over. The
  // first listing of the run also clears the messages that ended runs left
  // unfinished in the directory.
  //
  // With deferredSyncs, the netmail directory is flushed by
  // deferredSyncs.flush() rather than as the message gets its number, so
  // that the messages of one run share one flush of it.
  //
  // Done, path holding the full path of the message; or not done, path
  // empty: staged held no message (EINVAL), no number was free (EEXIST), the
  // path would be longer than kMaxMsgPath (ENAMETOOLONG) or the name could
  // not be given. Either way staged is empty afterwards: a message that was
  // not published is dropped.
  Outcome publish(StagedMessage& staged, std::string& path,
                  DirectorySyncs* deferredSyncs = nullptr);

  // Stages message and publishes it at once, for a caller that has nothing
  // to do between the two (see stage and publish).
  Outcome write(const char* netmailDir, const NetmailMessage& message, OpenFn openFn,
                std::string& path, DirectorySyncs* deferredSyncs = nullptr);

  // Takes the clock value for the run's first serial now, unless it has
  // one. A command calls it when it starts, so that the time the run takes
  // before its messages spares the store or the wait when it ends.
  void seedSerial();

  // Makes sure that a run that starts after this one seeds above the last
  // serial this one used (nothing to do when it used none or the clock has
  // passed it already): the serial goes into the store or, when that cannot
  // be written, the clock is waited for (a store that this call made and
  // could not fill, on a full disk, is removed again). Called once, when the
  // run ends.
  void endSerials();

 private:
  Outcome writeStaged(const char* netmailDir, const NetmailMessage& message, OpenFn openFn,
                      StagedMessage& staged);
  uint32_t nextSerial();
  bool readStoredSerial(uint32_t& serial) const;
  bool storeSerial(uint32_t serial) const;
  std::string nameStaged(StagedMessage& staged, DirectorySyncs* deferredSyncs);

  std::string serialStore_;
  uint32_t serial_ = 0;
  bool serialSeeded_ = false;
  bool serialUsed_ = false;
  bool staleCleared_ = false;  // the run's first listing has cleared the leftovers
  // The number that the last message named after the highest one got, and
  // its directory (as withDirSeparator gives it); 0 before the first.
  std::string lastNamedDir_;
  int32_t lastNamed_ = 0;
};

}  // namespace nw
