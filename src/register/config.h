// The configuration file: keyword lines that fill the settings and the point
// register.
#pragma once

#include <cstdint>

#include "base/str.h"

namespace nw {

// Reads the configuration file `name` into settings and pointTable. 0 when the
// whole file was read and an own address is set; 1 after a fatal error, whose
// message has been printed and the error signal sounded. Lines that match no
// keyword are warned about ("Invalid string ...") and do not change the result.
int readCfg(const DosStr& name);

// A decimal number as the configuration gives it: white space (including
// vertical tab and form feed) is skipped, one optional sign, then digits up to
// the first non-digit. Text without digits reads as 0. The value wraps modulo
// 2^32 instead of overflowing, so its low 16 bits are those of the full
// number; point numbers take those low 16 bits as a signed number.
int32_t readDecimal(const char* text);

}  // namespace nw
