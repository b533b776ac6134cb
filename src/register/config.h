// The configuration file: keyword lines that fill the settings and the point
// register.
#pragma once

#include <cstdint>

#include "base/str.h"
#include "register/node_state.h"

namespace nw {

// Reads the configuration file `name` into node: its settings and points. 0 when the
// whole file was read and an own address is set; 1 after a fatal error, whose
// message has been printed and the error signal sounded. Lines that match no
// keyword are warned about ("Invalid string ...") and do not change the result.
// Numbers are read by readDecimal (base/decimal.h) in its signed form: the
// DAY value wraps modulo 2^32 (NumberOverflow::kWrap), a point number keeps
// the low 16 bits as a signed number (NumberOverflow::kLow16); text without
// digits reads as 0.
int readCfg(const DosStr& name, NodeState& node);

}  // namespace nw
