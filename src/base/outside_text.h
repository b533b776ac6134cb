// Text from outside the program (the name it was started by, the names of a
// letter, lines of the configuration, paths) as the log and the terminal show
// it: every control byte becomes '?', so that no such text can end a log
// line early, forge one of its own or send a terminal an escape sequence.
// The controls are the C0 controls 0x00-0x1F, DEL 0x7F and the C1 controls,
// both as raw bytes 0x80-0x9F and as their UTF-8 form C2 80 to C2 9F (one
// '?' for the pair). Every other byte is kept as it is.
#pragma once

#include <cstddef>
#include <string>

namespace nw {

// Appends text[0, length) to shown, each control as '?'.
void appendShownText(std::string& shown, const char* text, size_t length);

// The whole of text, each control as '?'.
std::string shownText(const char* text);

// As appendShownText, for text in UTF-8 (a letter's name decoded from its
// character set): a well-formed UTF-8 character from U+00A0 up is kept
// whole, though its later bytes fall in 0x80-0x9F, and a C1 control
// U+0080-U+009F is one '?'. A byte of no well-formed character is shown as
// appendShownText shows it, so that text which that rule has shown already
// stays as it is.
void appendShownUtf8Text(std::string& shown, const char* text, size_t length);

// A line as printed: each control as '?', but a "\n" that ends the line is
// kept as its end.
std::string shownLine(const std::string& line);

}  // namespace nw
