// Reads one stored netmail message (N.msg): the header fields, and the
// addresses, FLAGS, MSGID and PID completed from the kludge lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/outcome.h"
#include "netmail/netmail_message.h"
#include "netmail/open_fn.h"

namespace nw {

// The most text after the header that the reader looks at.
constexpr size_t kNetmailTextWindow = 4000;

// Reads the message file at path, opened once through openFn with "rb" (a
// file that this run may not write is read all the same), and delivers it into message as
// parseNetmail does. Not done when the file cannot be opened, is shorter than the header or meets a
// read error, or no memory for the text could be had (ENOMEM), with the system's reason (0 for a
// file cut short); message is then left as it was.
Outcome readNetmail(const char* path, OpenFn openFn, int16_t defaultZone, NetmailMessage& message);

// Delivers the message held in the size bytes at bytes into message.
//
// rawHeader takes the 190 header bytes; toName, fromName, subject and
// dateTime their fields' texts, each ending at its NUL or, without one,
// before the field's last byte; cost and attribute the header's words.
// Only the first 4000 bytes of text after the header are looked at, as one
// text that ends at its first NUL. Addresses take nets and nodes from the
// header, both zones from a complete INTL line (else defaultZone), the points
// from FMPT and TOPT (else 0). Names of a FLAGS line set their bits in flags
// and, for the attribute names, in attribute. msgId and pid take the MSGID
// and PID values (empty without their lines), hasPid whether the PID line is
// there. chrs and codePage take the CHRS (else CHARSET) and CODEPAGE values.
// replyId is emptied, body set to null.
//
// Not done when size is shorter than the header (reason 0) or no memory for
// the text could be had (ENOMEM); message is then left as it was.
Outcome parseNetmail(const unsigned char* bytes, size_t size, int16_t defaultZone,
                     NetmailMessage& message);

}  // namespace nw
