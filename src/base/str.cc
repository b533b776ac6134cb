/*
 * Manages heap texts with malloc and free, a null pointer standing both for "no text" and for
 * storage that could not be had. Copies go through dupText; appending and setExt build the new
 * text in fresh storage before they free the old, while cutting and trimming shift bytes inside
 * the storage already held.
 */
#include "base/str.h"

#include <cstdlib>
#include <cstring>

#include "platform/paths.h"

namespace nw {

namespace {

inline unsigned char fold(unsigned char c) {
  return static_cast<unsigned char>(foldLower(static_cast<char>(c)));
}

// The most characters a directory or a base name may hold.
constexpr size_t kComponentMax = 255;

}  // namespace

char* dupText(const char* text) {
  if (!text) return nullptr;
  size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

int strFoldCmp(const char* a, const char* b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  for (;; ++p, ++q) {
    int diff = fold(*p) - fold(*q);
    // Testing one side for the end is enough: with no difference, both texts end here.
    if (diff != 0 || *p == 0) return diff;
  }
}

// With n of 0 nothing is read and the result is 0.
int strFoldNCmp(const char* a, const char* b, size_t n) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  for (; n > 0; --n, ++p, ++q) {
    int diff = fold(*p) - fold(*q);
    if (diff != 0 || *p == 0) return diff;
  }
  return 0;
}

Str::Str(size_t size) {
  if (size == 0) return;
  text = static_cast<char*>(std::malloc(size));
  if (text) text[0] = '\0';
}

Str::Str(const char* source) : text(dupText(source)) {}

Str::Str(const Str& other) : text(dupText(other.text)) {}

Str::~Str() {
  std::free(text);
  text = nullptr;
}

Str& Str::operator=(const Str& other) {
  // Guards self-assignment: the pointer overload frees the current text before it copies the
  // source.
  if (text != other.text) *this = other.text;
  return *this;
}

Str& Str::operator=(const char* source) {
  std::free(text);
  text = dupText(source);
  return *this;
}

Str Str::operator+(const char* right) const {
  Str result(*this);
  // Without this check a failed copy would look like a left value without text, and the result
  // would be `right` alone.
  if (text && !result.text) return result;  // no storage: no text
  result += right;
  return result;
}

Str& Str::operator+=(const char* tail) {
  if (!text) {
    text = dupText(tail);
    return *this;
  }
  size_t head = std::strlen(text);
  size_t rest = std::strlen(tail);
  // The old text is freed only after both parts are copied, so it survives a failed malloc, and
  // tail may point into it.
  char* joined = static_cast<char*>(std::malloc(head + rest + 1));
  if (!joined) return *this;
  std::memcpy(joined, text, head);
  std::memcpy(joined + head, tail, rest + 1);
  std::free(text);
  text = joined;
  return *this;
}

Str& Str::cutLeft(int count) {
  // A negative count must stop here: as a size_t it would be huge and empty the text.
  if (!text || count <= 0) return *this;
  size_t n = static_cast<size_t>(count);
  size_t len = std::strlen(text);
  if (n >= len) {
    text[0] = '\0';
  } else {
    // The ranges overlap, hence memmove; the + 1 takes the terminating NUL along.
    std::memmove(text, text + n, len - n + 1);
  }
  return *this;
}

Str& Str::trimLeft() {
  if (!text || !text[0]) return *this;
  size_t skip = 0;
  while (text[skip] && isBlank(text[skip]))
    ++skip;
  if (skip > 0) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  return *this;
}

Str& Str::trimRight() {
  if (!text || !text[0]) return *this;
  size_t len = std::strlen(text);
  while (len > 0 && isBlank(text[len - 1]))
    text[--len] = '\0';
  return *this;
}

size_t Str::length() const {
  return text ? std::strlen(text) : 0;
}

bool DosStr::setExt(const char* ext) {
  if (!ext || !text) return false;
  const char* name = text;
  size_t len = std::strlen(name);

  size_t driveLen = (len >= 2 && name[1] == ':') ? 2 : 0;
  size_t dirEnd = driveLen;  // one past the last separator
  for (size_t i = driveLen; i < len; ++i) {
    if (name[i] == '\\' || name[i] == '/') dirEnd = i + 1;
  }
  // Starting at dirEnd keeps dots in directory names out of it: in "a.b/file.pkt" dirEnd is 4 and
  // dot is 8, so the base name is "file".
  size_t dot = len;  // the last '.' behind the directory, or len
  for (size_t i = dirEnd; i < len; ++i) {
    if (name[i] == '.') dot = i;
  }

  size_t dirLen = dirEnd - driveLen;
  size_t baseLen = dot - dirEnd;
  bool fits = dirLen <= kComponentMax && baseLen <= kComponentMax;
  // Stays 0 when separators are not unified or the name has none; the copy loop then keeps each
  // byte as it is.
  char separator = 0;
  for (size_t i = driveLen; kUnifyDirSeparators && i < dirEnd; ++i) {
    if (name[i] == '\\' || name[i] == '/') {
      separator = name[i];
      break;
    }
  }

  size_t extLen = std::strlen(ext);
  // An empty ext also gets the dot: "file.pkt" becomes "file.".
  bool addDot = ext[0] != '.';

  // addDot counts as 0 or 1, and the last 1 is for the NUL: "a.b/file.pkt" with "msg" needs 0 + 4
  // + 4 + 1 + 3 + 1 = 13 bytes.
  Str joined(driveLen + dirLen + baseLen + addDot + extLen + 1);
  if (!joined.text) return false;
  char* out = joined.text;
  std::memcpy(out, name, driveLen);
  out += driveLen;
  for (size_t i = 0; i < dirLen; ++i) {
    char c = name[driveLen + i];
    *out++ = separator && (c == '\\' || c == '/') ? separator : c;
  }
  std::memcpy(out, name + dirEnd, baseLen);
  out += baseLen;
  if (addDot) *out++ = '.';
  std::memcpy(out, ext, extLen);
  out[extLen] = '\0';
  // The joined text becomes the value's own: no second copy to fail.
  std::free(text);
  // joined must let go of the pointer, or its destructor would free the text now held here.
  text = joined.text;
  joined.text = nullptr;
  return fits;
}

}  // namespace nw
