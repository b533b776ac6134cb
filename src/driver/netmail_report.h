// The names the commands write in their messages, and how they report a
// message that could not be written.
#pragma once

#include <string>

#include "base/outcome.h"
#include "base/str.h"
#include "netmail/netmail_message.h"

namespace nw {

// The names in the messages that the commands write; the node's operator is
// the SYSOP setting.
constexpr const char* kRobotName = "Roll Keeper";  // the program as a sender
constexpr const char* kRobotPid = "RollKeeper";    // its PID kludge

// Reports a NetmailWriter::write, stage or publish into netmailDir, the NMAIL
// setting, that was not done: prints why no message could be written
// ("Netmail directory (NMAIL) is not set" when the configuration names no
// netmail directory, else "Can not write netmail message in" the directory,
// the log also getting the system's reason) and sounds the error signal.
void reportUnwritten(const Outcome& written, const DosStr& netmailDir);

// A name of the letter's header (its fromName or toName) as the log gives
// it, in UTF-8: decoded from the character set that the letter's CHRS and
// CODEPAGE kludges name, each control as '?' (appendShownUtf8Text). When
// the letter names no set, one that the table or the system does not know,
// or one in which the name's bytes are invalid, the name is given as it is
// stored, each control byte '?' (shownText).
std::string loggedName(const NetmailMessage& letter, const char* name);

// Logs the detail line that names a letter read from path: its sender's
// address and name, its to-name and its MSGID, the names as loggedName gives
// them. Never its subject, which is a password.
void noteLetter(const char* path, const NetmailMessage& letter);

}  // namespace nw
