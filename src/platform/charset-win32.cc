#include <windows.h>

#include <string>
#include <vector>

#include "platform/charset.h"

namespace nw {

namespace {

constexpr int kPiece = 2048;  // bytes converted at once

// The UTF-16 of a piece of text in the code page; false when a byte of it
// is invalid there.
bool toWide(unsigned codePage, DWORD flags, const char* text, int length,
            std::vector<wchar_t>& wide) {
  wide.resize(static_cast<size_t>(length) * 2 + 2);
  int made = MultiByteToWideChar(codePage, flags, text, length, wide.data(),
                                 static_cast<int>(wide.size()));
  if (made <= 0) return false;
  wide.resize(static_cast<size_t>(made));
  return true;
}

void appendFromWide(unsigned codePage, const std::vector<wchar_t>& wide, std::string& out) {
  if (wide.empty()) return;
  bool utf8 = codePage == CP_UTF8;
  char standIn = '?';
  int size = static_cast<int>(wide.size());
  int need = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0,
                                 utf8 ? nullptr : &standIn, nullptr);
  if (need <= 0) return;
  size_t start = out.size();
  out.resize(start + static_cast<size_t>(need));
  int made = WideCharToMultiByte(codePage, 0, wide.data(), size, &out[start], need,
                                 utf8 ? nullptr : &standIn, nullptr);
  out.resize(start + static_cast<size_t>(made > 0 ? made : 0));
}

}  // namespace

bool charsetAvailable(const Charset& charset) {
  return charset.codePage != 0 && IsValidCodePage(charset.codePage);
}

size_t decodeSome(const Charset& charset, const char* text, size_t length, std::string& utf8) {
  std::vector<wchar_t> wide;
  size_t done = 0;
  while (done < length) {
    int piece = static_cast<int>(length - done < kPiece ? length - done : kPiece);
    if (!toWide(charset.codePage, MB_ERR_INVALID_CHARS, text + done, piece, wide)) {
      // A set of one byte a character: the valid bytes before the first
      // invalid one, converted one by one.
      for (int i = 0; i < piece; ++i) {
        if (!toWide(charset.codePage, MB_ERR_INVALID_CHARS, text + done, 1, wide)) return done;
        appendFromWide(CP_UTF8, wide, utf8);
        ++done;
      }
      continue;
    }
    appendFromWide(CP_UTF8, wide, utf8);
    done += static_cast<size_t>(piece);
  }
  return done;
}

void encodeSome(const Charset& charset, const char* utf8, size_t length, std::string& out) {
  std::vector<wchar_t> wide;
  size_t done = 0;
  while (done < length) {
    // Pieces end between whole characters.
    size_t piece = 0;
    uint32_t codePoint;
    for (size_t size; done + piece < length && piece < static_cast<size_t>(kPiece); piece += size) {
      size = utf8CharAt(utf8 + done + piece, length - done - piece, codePoint);
      if (size == 0) size = 1;
    }
    if (toWide(CP_UTF8, 0, utf8 + done, static_cast<int>(piece), wide))
      appendFromWide(charset.codePage, wide, out);
    done += piece;
  }
}

Charset terminalCharset() {
  // No console (output to a file of a service): the system's OEM code page,
  // which a console would start with.
  unsigned codePage = GetConsoleOutputCP();
  return {nullptr, codePage != 0 ? codePage : GetOEMCP()};
}

}  // namespace nw
