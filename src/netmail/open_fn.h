// The open routine that the message writer and reader receive: a file name
// and a mode text in, an open byte stream or null out.
#pragma once

#include <cstdio>

namespace nw {

using OpenFn = FILE* (*)(const char* name, const char* mode);

}  // namespace nw
