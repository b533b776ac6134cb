// Text in the character sets of letters and terminals, converted by the
// system's converter: iconv of the C library, which names a set ("CP866"),
// or the code pages of the Windows API, which number it (866). The sets are
// those of one byte a character, and UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nw {

// A character set as both converters know it; either may be missing.
struct Charset {
  const char* iconvName;  // the C library's name; null for none
  unsigned codePage;      // the Windows code page; 0 for none
};

constexpr Charset kUtf8Charset = {"UTF-8", 65001};

// Whether the set is UTF-8, under either of its names.
bool isUtf8Charset(const Charset& charset);

// The length of the well-formed UTF-8 character at text[0, length), which
// takes its code point: 1 to 4, or 0 when no whole character stands there
// (a stray continuation byte, an overlong form, a surrogate, a value past
// U+10FFFF, or a sequence cut short by the end).
size_t utf8CharAt(const char* text, size_t length, uint32_t& codePoint);

// Whether this system converts from and to the set.
bool charsetAvailable(const Charset& charset);

// What stands in the UTF-8 for a byte that is invalid in the set: the
// handler appends its own text to utf8.
using InvalidByteFn = void (*)(std::string& utf8, unsigned char byte);

// Appends text[0, length), in the set, to utf8 as UTF-8; each byte that is
// invalid in it (one the set leaves undefined, one of no well-formed UTF-8
// character) is handed to invalid instead. Returns the number of invalid
// bytes. A set that the system does not convert has every byte from 0x80
// up invalid.
size_t decodeText(const Charset& charset, const char* text, size_t length, std::string& utf8,
                  InvalidByteFn invalid);

// Appends utf8[0, length) (UTF-8 as decodeText makes it) to out in the set:
// a character that the set lacks as the converter's nearest stand-in (a
// transliteration: "e" for "é" in ASCII) or '?'. A set that the system does
// not convert is given ASCII instead, with the same stand-ins.
void encodeText(const Charset& charset, const char* utf8, size_t length, std::string& out);

// The character set that the terminal of standard output shows: the
// codeset of the locale that the environment names (setting LC_CTYPE from
// it, so only the viewer asks), or the console's output code page.
Charset terminalCharset();

// The system's part of the conversions, for a set that is not UTF-8 and
// is available. decodeSome appends to utf8 the longest prefix of text that
// is valid in the set and returns its length; encodeSome appends to out all
// of utf8, whole UTF-8 characters, with stand-ins as encodeText says.
size_t decodeSome(const Charset& charset, const char* text, size_t length, std::string& utf8);
void encodeSome(const Charset& charset, const char* utf8, size_t length, std::string& out);

// The stand-in of the last resort for the UTF-8 character at utf8[0,
// length), appended to out: the character itself when it is ASCII, else
// '?'. Returns the bytes it stands for (1 for a byte of no character).
size_t appendStandIn(const char* utf8, size_t length, std::string& out);

}  // namespace nw
