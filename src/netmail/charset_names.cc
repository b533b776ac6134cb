#include "netmail/charset_names.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "base/chars.h"

namespace nw {

namespace {

struct CharsetRow {
  const char* name;  // as the field gives it
  Charset charset;
};

// The names that letters give, each with the C library's name and the
// Windows code page of its set; 0 where Windows has none.
const CharsetRow kCharsets[] = {
    // The IBM PC's code pages, under the level-2 names of the field.
    {"CP437", {"CP437", 437}},
    {"IBMPC", {"CP437", 437}},
    {"PC-8", {"CP437", 437}},
    {"CP737", {"CP737", 737}},
    {"CP775", {"CP775", 775}},
    {"CP850", {"CP850", 850}},
    {"CP852", {"CP852", 852}},
    {"CP855", {"CP855", 855}},
    {"CP857", {"CP857", 857}},
    {"CP860", {"CP860", 860}},
    {"CP861", {"CP861", 861}},
    {"CP862", {"CP862", 862}},
    {"CP863", {"CP863", 863}},
    {"CP865", {"CP865", 865}},
    {"CP869", {"CP869", 869}},
    // Russian nets: code page 866 under its own name and the nets' ones.
    {"CP866", {"CP866", 866}},
    {"+7_FIDO", {"CP866", 866}},
    {"+7", {"CP866", 866}},
    {"ALT", {"CP866", 866}},
    {"CP1125", {"CP1125", 0}},
    {"KOI8-R", {"KOI8-R", 20866}},
    {"KOI8-U", {"KOI8-U", 21866}},
    // Windows.
    {"CP1250", {"CP1250", 1250}},
    {"CP1251", {"CP1251", 1251}},
    {"CP1252", {"CP1252", 1252}},
    {"CP1253", {"CP1253", 1253}},
    {"CP1254", {"CP1254", 1254}},
    {"CP1255", {"CP1255", 1255}},
    {"CP1256", {"CP1256", 1256}},
    {"CP1257", {"CP1257", 1257}},
    {"CP1258", {"CP1258", 1258}},
    // ISO 8859, by number and as LATIN-n.
    {"LATIN-1", {"ISO-8859-1", 28591}},
    {"LATIN-2", {"ISO-8859-2", 28592}},
    {"LATIN-5", {"ISO-8859-9", 28599}},
    {"LATIN-9", {"ISO-8859-15", 28605}},
    {"ISO-8859-1", {"ISO-8859-1", 28591}},
    {"ISO-8859-2", {"ISO-8859-2", 28592}},
    {"ISO-8859-3", {"ISO-8859-3", 28593}},
    {"ISO-8859-4", {"ISO-8859-4", 28594}},
    {"ISO-8859-5", {"ISO-8859-5", 28595}},
    {"ISO-8859-6", {"ISO-8859-6", 28596}},
    {"ISO-8859-7", {"ISO-8859-7", 28597}},
    {"ISO-8859-8", {"ISO-8859-8", 28598}},
    {"ISO-8859-9", {"ISO-8859-9", 28599}},
    {"ISO-8859-10", {"ISO-8859-10", 0}},
    {"ISO-8859-13", {"ISO-8859-13", 28603}},
    {"ISO-8859-14", {"ISO-8859-14", 0}},
    {"ISO-8859-15", {"ISO-8859-15", 28605}},
    {"ISO-8859-16", {"ISO-8859-16", 0}},
    // The Macintosh, 7-bit ASCII and Unicode.
    {"MAC", {"MACINTOSH", 10000}},
    {"CP10000", {"MACINTOSH", 10000}},
    {"ASCII", {"US-ASCII", 20127}},
    {"US-ASCII", {"US-ASCII", 20127}},
    {"UTF-8", {"UTF-8", 65001}},
};

// Names match without regard to letter case, '-' and '_' ("latin1" is
// "LATIN-1", "+7fido" is "+7_FIDO").
bool sameName(const char* name, size_t length, const char* rowName) {
  size_t i = 0;
  for (;; ++rowName) {
    while (i < length && (name[i] == '-' || name[i] == '_'))
      ++i;
    while (*rowName == '-' || *rowName == '_')
      ++rowName;
    if (i == length || *rowName == '\0') return i == length && *rowName == '\0';
    if (foldUpper(name[i]) != foldUpper(*rowName)) return false;
    ++i;
  }
}

const Charset* findCharset(const char* name, size_t length) {
  if (length == 0) return nullptr;
  for (const CharsetRow& row : kCharsets) {
    if (sameName(name, length, row.name)) return &row.charset;
  }
  return nullptr;
}

// The first word of a kludge value, after its blanks.
const char* firstWord(const char* value, size_t& length) {
  while (*value == ' ' || *value == '\t')
    ++value;
  length = 0;
  while (value[length] != '\0' && value[length] != ' ' && value[length] != '\t')
    ++length;
  return value;
}

}  // namespace

const Charset* charsetNamed(const char* name) {
  return name ? findCharset(name, std::strlen(name)) : nullptr;
}

const Charset* charsetOfKludges(const char* chrs, const char* codePage) {
  size_t chrsLength = 0, pageLength = 0;
  const char* chrsName = firstWord(chrs ? chrs : "", chrsLength);
  const char* page = firstWord(codePage ? codePage : "", pageLength);
  bool ibmPc = chrsLength == 0 || findCharset(chrsName, chrsLength) == charsetNamed("IBMPC");
  if (ibmPc && pageLength > 0) {
    // "866", or "CP866" as some write it.
    bool prefixed = pageLength > 2 && foldUpper(page[0]) == 'C' && foldUpper(page[1]) == 'P';
    std::string name = (prefixed ? "" : "CP") + std::string(page, pageLength);
    if (const Charset* named = findCharset(name.data(), name.size())) return named;
  }
  return findCharset(chrsName, chrsLength);
}

}  // namespace nw
