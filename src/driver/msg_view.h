// The viewer's readable form of a stored netmail message (N.msg), for a
// SysOp who has no message editor at hand.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/charset.h"

namespace nw {

// The character sets of a view: the one for a message that names none, or
// one that the viewer does not know (null: its bytes shown as they are), and
// the terminal's, which the decoded texts are shown in.
struct ViewCharsets {
  const Charset* fallback = nullptr;
  Charset terminal = kUtf8Charset;
};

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
// The names, the subject and the body are decoded from the message's
// character set (its CHRS and CODEPAGE kludges, else charsets.fallback) and
// shown in the terminal's: the controls in caret form as putSafeText shows
// them, a C1 control (U+0080 to U+009F) as "\xNN" of its code, a byte that
// is invalid in the set as "\xNN"; a "Charset:" line says which set, and
// why. When the text is not valid in the set that the message names (a
// lying CHRS), the fallback is used instead. Without a set to decode by
// (none named and no fallback, an unknown one, one that the system does not
// convert, a lying one), the bytes are shown as putSafeText shows them.
//
// Returns 0 when the message was shown and is well formed. Returns 1 after a
// line that says what is wrong: the file cannot be read, is shorter than a
// message header, or (shown as well as it can be) holds header text fields
// without their closing NUL or with control bytes in them.
int showMessage(const char* path, FILE* out, const ViewCharsets& charsets = ViewCharsets());

}  // namespace nw
