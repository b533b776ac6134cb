#include <windows.h>

#include <string>

#include "platform/paths.h"
#include "platform/self_path.h"

namespace nw {

// The system knows the full path of the executable, as DOS and OS/2 pass it in
// argument 0; the argument itself serves only when the system does not answer.
std::string programPath(const char* argv0) {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    DWORD len = GetModuleFileNameA(nullptr, &buffer[0], size);
    if (len == 0) break;
    if (len < size) {
      buffer.resize(len);
      return buffer;
    }
    if (buffer.size() >= 32768) break;  // longer than any path the system allows
    buffer.resize(buffer.size() * 2);
  }
  return absolutePath(argv0);
}

}  // namespace nw
