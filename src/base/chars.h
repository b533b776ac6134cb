// The character classes and the case fold that every reader shares.
#pragma once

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

}  // namespace nw
