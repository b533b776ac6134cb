// The character classes and the case fold that every reader shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/little_endian.h"

namespace nw {

// The blanks that trimming removes: space, tab, carriage return, line feed.
inline bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The white space that the decimal conversion skips before a number: the
// blanks and also vertical tab and form feed.
inline bool isNumberSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The case fold of names, keywords and tags: only the letters A to Z have
// another case; every other byte folds onto itself.
inline char foldUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char foldLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A text of 1 to 8 bytes that a line may begin with, the letters A to Z in
// either case, compared 8 bytes at a time: 0x20 set in a byte of the line
// makes both cases of a letter its small one and no other byte that one, so
// the line begins with the text when its bytes, 0x20 set where the text has
// a letter, give the text in small letters.
struct FoldedPrefix {
  uint64_t small;    // the text, its letters small
  uint64_t letters;  // 0x20 in the bytes that hold a letter
  uint64_t covered;  // 0xFF in the bytes of the text
  size_t length;

  // True when the line whose first 8 bytes (as loadLittleEndian gives them)
  // are `first` begins with the text.
  constexpr bool beginsEight(uint64_t first) const {
    return ((first | letters) & covered) == small;
  }

  // True when line, of lineLength bytes, begins with the text.
  bool begins(const char* line, size_t lineLength) const {
    if (lineLength >= 8) return beginsEight(loadLittleEndian(line, 8));
    return lineLength >= length && beginsEight(loadLittleEndian(line, length));
  }
};

// Not constexpr: foldedPrefix calls it for a text of over 8 bytes, which
// one compare cannot cover, so that a table of prefixes built at compile
// time with such a text does not build.
inline void foldedPrefixTextOverEightBytes() {}

constexpr FoldedPrefix foldedPrefix(const char* text) {
  FoldedPrefix prefix{0, 0, 0, 0};
  size_t length = 0;
  while (text[length])
    ++length;
  if (length > 8) foldedPrefixTextOverEightBytes();
  for (size_t i = 0; text[i] && i < 8; ++i) {
    uint64_t c = static_cast<unsigned char>(text[i]);
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    prefix.small |= (letter ? c | 0x20u : c) << (8 * i);
    prefix.letters |= uint64_t(letter ? 0x20u : 0u) << (8 * i);
    prefix.covered |= uint64_t(0xFFu) << (8 * i);
    prefix.length = i + 1;
  }
  return prefix;
}

}  // namespace nw
