// The open routine that the commands hand to the message writer and reader.
#pragma once

#include <cstdio>

namespace nw {

// The plain standard open by name and mode ("rt", "wb", "r+b", and "x" for
// exclusive creation): the open stream, or null. Nothing is printed or retried.
FILE* FOPEN(const char* name, const char* mode);

}  // namespace nw
