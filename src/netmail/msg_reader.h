// Reads one stored netmail message (N.msg): the header fields, and the
// addresses, FLAGS, MSGID and PID completed from the kludge lines.
#pragma once

#include <cstdint>

#include "netmail/address.h"
#include "netmail/open_fn.h"

namespace nw {

// Room the caller gives for the texts that readNetmail delivers.
constexpr int kMsgIdRoom = 50;  // 49 characters and a NUL
constexpr int kPidRoom = 100;   // 99 characters and a NUL

// Reads the message file at path, opened once through openFn with "r+b"
// (nothing is written to it). Any of headerCopy (190 bytes), toName and
// fromName (36 bytes each), subject (72), msgId (kMsgIdRoom) and pid
// (kPidRoom) may be null when the caller does not want it.
//
// Only the first 4000 bytes of text after the header are looked at, as one
// text that ends at its first NUL. Addresses take nets and nodes from the
// header, both zones from a complete INTL line (else defaultZone), the points
// from FMPT and TOPT (else 0). Names of a FLAGS line set their bits in flags
// and, for the attribute names, in the header's attribute word.
//
// Returns 0 when read, 1 when the file cannot be opened or is shorter than
// the header, 2 when no memory for the text could be had; on 1 and 2 nothing
// of the caller's is changed. On 1, errno holds the system's reason (0 for a
// file cut short).
int readNetmail(const char* path, unsigned char* headerCopy, char* toName, char* fromName,
                char* subject, char* msgId, char* pid, FtnAddress& toAddress,
                FtnAddress& fromAddress, uint16_t& attribute, uint16_t& flags, OpenFn openFn,
                int16_t defaultZone);

}  // namespace nw
