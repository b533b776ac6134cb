// For tests only: the two ways a new file is made, so that a case runs with
// both: through the standard open, which may leave the file unnamed until it
// is published, and through one that always names it (BASE.PID-N.tmp).
#pragma once

#include <cstdio>
#include <string>

#include "platform/files.h"

namespace nw {

// openStream without the mode's "u": the file always has a name.
inline FILE* namedOpen(const char* name, const char* mode) {
  std::string plain;
  for (const char* c = mode; *c; ++c) {
    if (*c != 'u') plain += *c;
  }
  return openStream(name, plain.c_str());
}

struct OpenWay {
  const char* name;
  FILE* (*open)(const char* name, const char* mode);
};
constexpr OpenWay kOpenWays[] = {{"as the system can", openStream}, {"named", namedOpen}};

}  // namespace nw
