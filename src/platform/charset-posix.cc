#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

#include "platform/charset.h"

namespace nw {

namespace {

// One open conversion, kept for the next text of the same sets.
struct Conversion {
  std::string to;
  std::string from;
  iconv_t handle = reinterpret_cast<iconv_t>(-1);
  bool tried = false;
};

Conversion decoding;
Conversion encoding;
Conversion probing;

bool isOpen(const Conversion& conversion) {
  return conversion.handle != reinterpret_cast<iconv_t>(-1);
}

// The conversion from one set to another, opened once; false when iconv
// cannot convert them.
bool useConversion(Conversion& conversion, const std::string& to, const std::string& from) {
  if (!conversion.tried || conversion.to != to || conversion.from != from) {
    if (isOpen(conversion)) iconv_close(conversion.handle);
    conversion.to = to;
    conversion.from = from;
    conversion.handle = iconv_open(to.c_str(), from.c_str());
    conversion.tried = true;
  }
  if (!isOpen(conversion)) return false;
  iconv(conversion.handle, nullptr, nullptr, nullptr, nullptr);
  return true;
}

// Converts text[0, length) into out up to the end or the first sequence it
// cannot convert; returns how many bytes it converted.
size_t convert(iconv_t handle, const char* text, size_t length, std::string& out) {
  char* in = const_cast<char*>(text);
  size_t left = length;
  char buffer[1024];
  while (left > 0) {
    char* put = buffer;
    size_t room = sizeof buffer;
    size_t done = iconv(handle, &in, &left, &put, &room);
    out.append(buffer, static_cast<size_t>(put - buffer));
    if (done == static_cast<size_t>(-1) && errno != E2BIG) break;
  }
  char* put = buffer;
  size_t room = sizeof buffer;
  iconv(handle, nullptr, nullptr, &put, &room);
  out.append(buffer, static_cast<size_t>(put - buffer));
  return length - left;
}

}  // namespace

bool charsetAvailable(const Charset& charset) {
  if (!charset.iconvName) return false;
  return useConversion(probing, "UTF-8", charset.iconvName);
}

size_t decodeSome(const Charset& charset, const char* text, size_t length, std::string& utf8) {
  if (!useConversion(decoding, "UTF-8", charset.iconvName)) return 0;
  return convert(decoding.handle, text, length, utf8);
}

void encodeSome(const Charset& charset, const char* utf8, size_t length, std::string& out) {
  // A character that the set lacks becomes its transliteration, or '?'.
  bool open = useConversion(encoding, std::string(charset.iconvName) + "//TRANSLIT", "UTF-8");
  for (size_t i = 0; i < length;) {
    if (open) {
      i += convert(encoding.handle, utf8 + i, length - i, out);
      if (i >= length) break;
    }
    i += appendStandIn(utf8 + i, length - i, out);
  }
}

Charset terminalCharset() {
  std::setlocale(LC_CTYPE, "");
  return {nl_langinfo(CODESET), 0};
}

}  // namespace nw
