// The extension replacement of file names over any name and extension: the
// result ends with the new extension, keeps the drive, the directory (its
// separators made the first one it has) and the base name, each cut to 255
// characters, and a second replacement with the same extension changes
// nothing.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/str.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr size_t kComponentMax = 255;

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

// The name as the rules take it apart and put it together again, without
// its extension.
std::string expectedStem(const std::string& name) {
  size_t drive = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  size_t dirEnd = drive;
  for (size_t i = drive; i < name.size(); ++i)
    if (isSeparator(name[i])) dirEnd = i + 1;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < dirEnd) dot = name.size();
  std::string dir = name.substr(drive, dirEnd - drive).substr(0, kComponentMax);
  char first = 0;
  for (char c : dir)
    if (isSeparator(c) && !first) first = c;
  for (char& c : dir)
    if (isSeparator(c)) c = first;
  return name.substr(0, drive) + dir + name.substr(dirEnd, dot - dirEnd).substr(0, kComponentMax);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nw::fuzz::quietProgram();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte splits the input: its value (below 255) is the length of
  // the extension that follows; 255 stands for no extension (null).
  if (size == 0) return 0;
  const char* rest = reinterpret_cast<const char*>(data + 1);
  size_t restSize = size - 1;
  bool nullExt = data[0] == 255;
  size_t extSize = nullExt ? 0 : data[0] < restSize ? data[0] : restSize;
  std::string ext(rest, strnlen(rest, extSize));
  std::string name(rest + extSize, strnlen(rest + extSize, restSize - extSize));

  nw::DosStr value(name.c_str());
  FUZZ_CHECK(!value.isNull());
  value.setExt(nullExt ? nullptr : ext.c_str());
  FUZZ_CHECK(!value.isNull());
  std::string result(value.text);
  if (nullExt) {
    FUZZ_CHECK(result == name);
    return 0;
  }

  std::string newExt = !ext.empty() && ext[0] == '.' ? ext : "." + ext;
  FUZZ_CHECK(result == expectedStem(name) + newExt);

  // Once the extension is in place, setting it again changes nothing, as long
  // as it cannot be taken for a directory, a drive or a second extension.
  // A directory cut short leaves part of it to the base name the second time.
  size_t lastSeparator = name.find_last_of("/\\");
  bool dirCut = lastSeparator != std::string::npos && lastSeparator + 1 > kComponentMax;
  bool plainExt =
      newExt.find_first_of("/\\:") == std::string::npos && newExt.find('.', 1) == std::string::npos;
  if (plainExt && !dirCut) {
    value.setExt(ext.c_str());
    FUZZ_CHECK(std::string(value.text) == result);
  }

  nw::DosStr none;
  none.setExt(ext.c_str());
  FUZZ_CHECK(none.isNull());
  return 0;
}
