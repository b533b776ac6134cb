/*
 * Replaces control bytes with '?' while copying text, in one version that goes byte by byte and
 * one that goes by UTF-8 characters. Both append to shown and keep what it already holds.
 * shownText and shownLine are wrappers around the byte version.
 */
#include "base/outside_text.h"

#include <cstdint>
#include <cstring>

#include "platform/charset.h"

namespace nw {

namespace {

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f);
}

}  // namespace

void appendShownText(std::string& shown, const char* text, size_t length) {
  shown.reserve(shown.size() + length);
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The bound keeps a C2 in last place from reading past the text; it is then kept as an
    // ordinary byte.
    if (c == 0xc2 && i + 1 < length) {
      unsigned char next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        shown += '?';
        ++i;
        continue;
      }
    }
    shown += isControl(c) ? '?' : text[i];
  }
}

void appendShownUtf8Text(std::string& shown, const char* text, size_t length) {
  shown.reserve(shown.size() + length);
  for (size_t i = 0; i < length;) {
    uint32_t codePoint;
    size_t size = utf8CharAt(text + i, length - i, codePoint);
    if (size > 1) {
      // A character of several bytes starts at U+0080, so this catches exactly the C1 controls.
      if (codePoint <= 0x9f) {
        shown += '?';
      } else {
        shown.append(text + i, size);
      }
      i += size;
      continue;
    }
    shown += isControl(static_cast<unsigned char>(text[i])) ? '?' : text[i];
    ++i;
  }
}

std::string shownText(const char* text) {
  std::string shown;
  if (text) appendShownText(shown, text, std::strlen(text));
  return shown;
}

std::string shownLine(const std::string& line) {
  size_t length = line.size();
  bool ended = length > 0 && line[length - 1] == '\n';
  std::string shown;
  // Only the final line feed is spared: "\n\n" becomes "?\n".
  appendShownText(shown, line.data(), ended ? length - 1 : length);
  if (ended) shown += '\n';
  return shown;
}

}  // namespace nw
