// The extension replacement of file names over any name and extension: the
// result ends with the new extension and keeps the drive, the directory and
// the base name exactly as given; it is refused when the directory or the
// base name is over 255 characters, and a second replacement with the same
// extension changes nothing.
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
// its extension; fits tells whether each part is within the limit.
std::string expectedStem(const std::string& name, bool& fits) {
  size_t drive = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  size_t dirEnd = drive;
  for (size_t i = drive; i < name.size(); ++i)
    if (isSeparator(name[i])) dirEnd = i + 1;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < dirEnd) dot = name.size();
  fits = dirEnd - drive <= kComponentMax && dot - dirEnd <= kComponentMax;
  return name.substr(0, dot);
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
  bool replaced = value.setExt(nullExt ? nullptr : ext.c_str());
  FUZZ_CHECK(!value.isNull());
  std::string result(value.text);
  if (nullExt) {
    FUZZ_CHECK(result == name && !replaced);
    return 0;
  }

  std::string newExt = !ext.empty() && ext[0] == '.' ? ext : "." + ext;
  bool fits = false;
  FUZZ_CHECK(result == expectedStem(name, fits) + newExt);
  FUZZ_CHECK(replaced == fits);

  // Once the extension is in place, setting it again changes nothing, as long
  // as it cannot be taken for a directory, a drive or a second extension.
  bool plainExt =
      newExt.find_first_of("/\\:") == std::string::npos && newExt.find('.', 1) == std::string::npos;
  if (plainExt) {
    value.setExt(ext.c_str());
    FUZZ_CHECK(std::string(value.text) == result);
  }

  nw::DosStr none;
  none.setExt(ext.c_str());
  FUZZ_CHECK(none.isNull());
  return 0;
}
