// String values: one owned heap text, or none at all.
//
// A Str without text (null) and a Str holding the empty text are different
// states; the editing operations leave a value without text unchanged, and
// readers treat it as empty (see c_str()).
#pragma once

#include <cstddef>

#include "base/chars.h"

namespace nw {

// A heap copy of text (length + 1 bytes) that belongs to the caller;
// null for a null argument or when no storage can be had. Release with free().
char* dupText(const char* text);

// Comparison without regard to case: only the letters A to Z fold onto a to z;
// every other byte must match exactly. Equal gives 0, otherwise the difference
// of the first pair of folded bytes that differ, taken as unsigned bytes.
int strFoldCmp(const char* a, const char* b);
// The same over at most n bytes: the prefix test of keywords and line tags.
int strFoldNCmp(const char* a, const char* b, size_t n);

class Str {
 public:
  char* text = nullptr;

  Str() = default;
  // Storage of exactly `size` bytes holding the empty text; size 0: no text.
  explicit Str(size_t size);
  Str(const char* source);
  Str(const Str& other);
  Str(Str&& other) noexcept : text(other.text) { other.text = nullptr; }
  ~Str();

  Str& operator=(const Str& other);
  // Releases the current text first; `source` must not point into it.
  Str& operator=(const char* source);

  // The left text followed by `right` (not null); a left value without text
  // gives a copy of `right`.
  Str operator+(const char* right) const;
  // Appends `tail` (not null); on storage failure the old text stays.
  Str& operator+=(const char* tail);

  Str& cutLeft(int count);
  Str& trimLeft();
  Str& trimRight();

  bool isNull() const { return text == nullptr; }
  size_t length() const;
  const char* c_str() const { return text ? text : ""; }
};

// A file name; adds the replacement of the extension.
class DosStr : public Str {
 public:
  DosStr() = default;
  DosStr(const char* source) : Str(source) {}
  DosStr(const DosStr&) = delete;
  DosStr& operator=(const DosStr& other) {
    Str::operator=(other);
    return *this;
  }
  DosStr& operator=(const Str& other) {
    Str::operator=(other);
    return *this;
  }
  DosStr& operator=(const char* source) {
    Str::operator=(source);
    return *this;
  }

  // Replaces the extension of the file name held by `ext` (a leading '.' is
  // optional), adding one when there is none. The name splits into a drive
  // ("X:" as its first two characters), a directory (up to and including the
  // last '\\' or '/'), a base name and an extension (from the last '.' behind
  // the directory); drive, directory and base name are kept exactly as given,
  // except that the Windows build writes every separator of the directory as
  // the first one it holds (kUnifyDirSeparators, platform/paths.h).
  // True when the new name is held. False when nothing changed (a null `ext`,
  // a value without text, no storage for the new name), and false when the
  // directory or the base name is over 255 characters, more than a name of
  // the build can hold: the value then holds the new name all the same, to
  // be reported, but it must not be opened.
  bool setExt(const char* ext);
};

}  // namespace nw
