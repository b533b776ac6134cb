// The names the commands write in their messages, and how they report a
// message that could not be written.
#pragma once

#include "base/outcome.h"
#include "base/str.h"

namespace nw {

// The names in the messages that the commands write; the node's operator is
// the SYSOP setting.
constexpr const char* kRobotName = "Roll Keeper";  // the program as a sender
constexpr const char* kRobotPid = "RollKeeper";    // its PID kludge

// Reports a NetmailWriter::write into netmailDir, the NMAIL setting, that was
// not done: prints why no message could be written ("Netmail directory
// (NMAIL) is not set" when the configuration names no netmail directory,
// else "Can not write netmail message in" the directory, the log also
// getting the system's reason) and sounds the error signal.
void reportUnwritten(const Outcome& written, const DosStr& netmailDir);

}  // namespace nw
