/*
 * Builds and parses the names of temporary files and tells which of them an ended run left behind.
 * Making a name sets a flag that the leftover check reads, so files under this run's own id count
 * as leftovers only before its first name.
 */
#include "platform/temp_name.h"

#include <cstring>

#include "platform/process.h"

namespace nw {

namespace {

bool madeTempFile = false;
unsigned tempCount = 0;

// Reads the decimal digits at p up to stop; false when there are none, when
// another character comes first or when the value passes limit.
bool readDecimal(const char*& p, char stop, unsigned long limit, unsigned long* value) {
  unsigned long number = 0;
  const char* start = p;
  for (; *p >= '0' && *p <= '9'; ++p) {
    number = number * 10 + static_cast<unsigned long>(*p - '0');
    if (number > limit) return false;
  }
  // On success p rests on the stop character, which the caller steps over or compares.
  if (p == start || *p != stop) return false;
  *value = number;
  return true;
}

}  // namespace

std::string tempFileName(const std::string& base, unsigned long pid, unsigned count) {
  return base + "." + std::to_string(pid) + "-" + std::to_string(count) + ".tmp";
}

bool isTempFileOf(const char* name, const std::string& stem, unsigned long* pid) {
  if (std::strncmp(name, stem.c_str(), stem.size()) != 0 || name[stem.size()] != '.') return false;
  const char* p = name + stem.size() + 1;
  unsigned long owner;
  unsigned long count;
  // For stem "A", "A.12-0.tmp" gives owner 12 and count 0; "A.0-1.tmp" is refused.
  if (!readDecimal(p, '-', 0x7fffffffUL, &owner) || owner == 0) return false;
  ++p;
  if (!readDecimal(p, '.', 0xffffffffUL, &count) || std::strcmp(p, ".tmp") != 0) return false;
  *pid = owner;
  return true;
}

std::string nextTempFileName(const std::string& base) {
  madeTempFile = true;
  return tempFileName(base, processId(), tempCount++);
}

bool isLeftoverOf(unsigned long owner) {
  return owner == processId() ? !madeTempFile : !processAlive(owner);
}

}  // namespace nw
