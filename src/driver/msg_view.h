// The viewer's readable form of a stored netmail message (N.msg), for a
// SysOp who has no message editor at hand.
#pragma once

#include <cstddef>
#include <cstdio>

namespace nw {

// Writes the bytes to out so that a terminal shows them as they are and
// nothing else: the bytes 0x00 to 0x1F and 0x7F in caret form ("^A" for
// 0x01), the bytes from 0x80 up as "\xNN".
void putSafeText(FILE* out, const char* text, size_t length);

// Shows the message file at path on out: the file name; sender and addressee
// with their full addresses, subject, date text, the attribute and FLAGS
// words by name, the other header fields; every kludge line; the body with
// one line for each CR, however long the text. The addresses, the FLAGS word
// and the names the FLAGS line adds to the attribute word come from the
// message reader, the rest from the file itself.
//
// Returns 0 when the message was shown and is well formed. Returns 1 after a
// line that says what is wrong: the file cannot be read, is shorter than a
// message header, or (shown as well as it can be) holds header text fields
// without their closing NUL or with control bytes in them.
int showMessage(const char* path, FILE* out);

}  // namespace nw
