// The small text files in which the program keeps what it remembers between
// runs beside the register: read whole, replaced whole in one step.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/outcome.h"

namespace nw {

// Reads the file at path into text. Not done, with the system's reason, when
// it cannot be opened (ENOENT: there is none) or read, or is larger than
// maxSize (EFBIG: no file of this program's).
Outcome readStateFile(const char* path, size_t maxSize, std::string& text);

// Replaces the file at path with text in one step; the old file as it was
// on failure, with the system's reason. Flushed to disk when durable;
// otherwise left to the system's own time (a state that may be lost with the
// power).
Outcome replaceStateFile(const char* path, const std::string& text, bool durable = true);

// The lines (LF ends, the last one may have none) of a state file's text
// after its first, which names the file's kind: false, and no lines, when
// the first line is not firstLine (an empty text has no lines, and is one).
bool stateLines(const char* bytes, size_t size, const char* firstLine,
                std::vector<std::string>& lines);

}  // namespace nw
