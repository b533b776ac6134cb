// Finding the commas of a line of the point list, and whether it holds a
// byte that is not printable ASCII, many bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nw {

// Writes to commas the place of each comma of the length bytes of text, in
// order, and returns how many there are; commas has room for length places
// (length is below 65536). unusual becomes true
// when a byte of text lies outside 0x21 to 0x7E (a blank, a control
// character, DEL, or 0x80 and above), else false. Reads no byte outside
// text.
size_t listCommas(const char* text, size_t length, uint16_t* commas, bool* unusual);

}  // namespace nw
