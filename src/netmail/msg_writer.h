// Writes stored netmail messages (N.msg) into a netmail directory: the header,
// the kludge lines TOPT, FMPT, INTL, FLAGS, MSGID, REPLY and PID, the body.
#pragma once

#include <climits>
#include <cstdint>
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

// The writer of a run's messages: it numbers them in the netmail directory
// and gives each the run's next MSGID serial. A command makes one for the
// run, so every message of it shares one series of serials.
//
// MSGID serials: the first message of a run takes the calendar time in
// seconds shifted left by 8, with the sub-second clock in the low 8 bits
// (slots of 1/256 s), as seedSerial took it or, without that, as the message
// is written; every later message of the run takes the serial after the one
// before. The first serial is also above the one that the serial store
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

  // Writes message into netmailDir as the number after the highest one
  // present, 2 in a directory without one; when that number would be past
  // the numbering, as the lowest number from 2 that no *.msg name holds. The
  // message appears whole or not at all: it is written under a name
  // that no tosser takes for a message (or with no name, see NewFile),
  // created through openFn with the mode "wbxu", flushed to disk, and only
  // then given its number, in one step that never replaces a file; a number
  // that another program took in the meantime is passed over. The first
  // message of the run also clears the messages that ended runs left
  // unfinished in netmailDir.
  //
  // The header takes the names, the subject, the addresses' nets and nodes,
  // cost and attribute, and the local time of writing as its date; in the
  // names and the subject each control byte below 0x20 and DEL (0x7f) is
  // written as '?', bytes from 0x80 up as they are. Then
  // follow the kludge lines: TOPT and FMPT for points other than 0, INTL
  // always, FLAGS when flags is not 0, MSGID of fromAddress and the run's
  // next serial, REPLY when replyId holds a character before its first
  // control byte, PID when hasPid (both values end at their first control
  // byte, so that each stays on its line); then the body with its NUL when
  // there is one. msgId, dateTime and rawHeader are not used.
  //
  // beforePublish, when given, runs once the message is written whole and
  // flushed to disk, and before it gets its number; when it returns false
  // the message is dropped.
  //
  // With deferredSyncs, the netmail directory is flushed by
  // deferredSyncs.flush() rather than as the message gets its number, so
  // that the messages of one run share one flush of it.
  //
  // Done, path holding the full path of the file written; or not done, path
  // empty: netmailDir null (reason 0), the file could not be created or
  // written whole, no number was free (EEXIST), or the path would be longer
  // than kMaxMsgPath (ENAMETOOLONG). Nothing of a message that is not
  // written stays behind.
  Outcome write(const char* netmailDir, const NetmailMessage& message, OpenFn openFn,
                std::string& path, bool (*beforePublish)(void* context) = nullptr,
                void* context = nullptr, DirectorySyncs* deferredSyncs = nullptr);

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
  std::string writeFile(const char* netmailDir, const NetmailMessage& message, OpenFn openFn,
                        bool (*beforePublish)(void* context), void* context,
                        DirectorySyncs* deferredSyncs);
  uint32_t nextSerial();
  bool readStoredSerial(uint32_t& serial) const;
  bool storeSerial(uint32_t serial) const;
  std::string publish(NewFile& file, const char* netmailDir, const std::string& dir,
                      DirectorySyncs* deferredSyncs);

  std::string serialStore_;
  uint32_t serial_ = 0;
  bool serialSeeded_ = false;
  bool serialUsed_ = false;
  bool staleCleared_ = false;  // the run's first listing has cleared the leftovers
};

}  // namespace nw
