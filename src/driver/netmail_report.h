// How the commands report a message that could not be written.
#pragma once

namespace nw {

// Takes the result of writeNetmail. When it is null, prints why no message
// could be written ("Netmail directory (NMAIL) is not set" when the
// configuration names no netmail directory, else "Can not write netmail
// message in" the directory), sounds the error signal and returns true;
// returns false, printing nothing, when the message was written.
bool reportUnwritten(const char* writtenPath);

}  // namespace nw
