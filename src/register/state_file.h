// The small text files in which the program keeps what it remembers between
// runs beside the register: read whole, replaced whole in one step.
#pragma once

#include <cstddef>
#include <string>

#include "base/outcome.h"

namespace nw {

// Reads the file at path into text. Not done, with the system's reason, when
// it cannot be opened (ENOENT: there is none) or read, or is larger than
// maxSize (EFBIG: no file of this program's).
Outcome readStateFile(const char* path, size_t maxSize, std::string& text);

// Replaces the file at path with text in one step, flushed to disk; the old
// file as it was on failure, with the system's reason.
Outcome replaceStateFile(const char* path, const std::string& text);

}  // namespace nw
