#include "platform/charset.h"

#include <cstring>

namespace nw {

namespace {

// Folds only ASCII letters, so the result does not depend on the locale.
bool sameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 'a' + 'A') : *a;
    char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 'a' + 'A') : *b;
    if (x != y) return false;
  }
  // Equal only if both ended together: "UTF" against "UTF-8" stops at '-' and fails.
  return *a == *b;
}

constexpr Charset kAscii = {"US-ASCII", 20127};

bool isContinuation(unsigned char c) {
  return (c & 0xc0) == 0x80;
}

}  // namespace

bool isUtf8Charset(const Charset& charset) {
  // A name, when present, decides alone; the code page counts only without one.
  if (charset.iconvName)
    return sameName(charset.iconvName, "UTF-8") || sameName(charset.iconvName, "UTF8");
  return charset.codePage == 65001;
}

size_t utf8CharAt(const char* text, size_t length, uint32_t& codePoint) {
  if (length == 0) return 0;
  unsigned char lead = static_cast<unsigned char>(text[0]);
  size_t size;
  uint32_t value;
  uint32_t least;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    // Leads 0xc0 and 0xc1 are left out because they could only begin overlong forms.
    size = 2, value = lead & 0x1f, least = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    size = 3, value = lead & 0x0f, least = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    size = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (length < size) return 0;
  for (size_t i = 1; i < size; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!isContinuation(c)) return 0;
    // Each continuation byte adds six bits: D0 96 gives 0x10, then 0x10 << 6 | 0x16 = 0x416.
    value = (value << 6) | (c & 0x3f);
  }
  // E0 80 80 decodes to 0, below the 0x800 that three bytes need, so it is refused.
  if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  codePoint = value;
  return size;
}

size_t decodeText(const Charset& charset, const char* text, size_t length, std::string& utf8,
                  InvalidByteFn invalid) {
  bool utf8Set = isUtf8Charset(charset);
  bool available = utf8Set || charsetAvailable(charset);
  size_t invalidBytes = 0;
  size_t i = 0;
  while (i < length) {
    size_t valid = 0;
    if (utf8Set) {
      uint32_t codePoint;
      for (size_t size; i + valid < length &&
                        (size = utf8CharAt(text + i + valid, length - i - valid, codePoint)) != 0;)
        valid += size;
      utf8.append(text + i, valid);
    } else if (available) {
      valid = decodeSome(charset, text + i, length - i, utf8);
    } else {
      while (i + valid < length && static_cast<unsigned char>(text[i + valid]) < 0x80)
        ++valid;
      utf8.append(text + i, valid);
    }
    i += valid;
    if (i < length) {
      // Stepping a single byte guarantees progress and retries at the next one, so a cut-short E2
      // 82 counts as two invalid bytes.
      invalid(utf8, static_cast<unsigned char>(text[i]));
      ++invalidBytes;
      ++i;
    }
  }
  return invalidBytes;
}

void encodeText(const Charset& charset, const char* utf8, size_t length, std::string& out) {
  if (isUtf8Charset(charset)) {
    out.append(utf8, length);
  } else if (charsetAvailable(charset)) {
    encodeSome(charset, utf8, length, out);
  } else if (charsetAvailable(kAscii)) {
    // A set that the system does not convert gets ASCII, with the
    // converter's stand-ins.
    encodeSome(kAscii, utf8, length, out);
  } else {
    for (size_t i = 0; i < length;)
      i += appendStandIn(utf8 + i, length - i, out);
  }
}

size_t appendStandIn(const char* utf8, size_t length, std::string& out) {
  uint32_t codePoint;
  size_t size = utf8CharAt(utf8, length, codePoint);
  out += size == 1 ? utf8[0] : '?';
  // Never 0, even for a malformed byte, or encodeText's loop would not end.
  return size ? size : 1;
}

}  // namespace nw
