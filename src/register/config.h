// The configuration file: keyword lines that fill the settings and the point
// register.
#pragma once

#include <cstdint>
#include <string>

#include "base/outcome.h"
#include "base/str.h"
#include "register/node_state.h"
#include "register/settings.h"

namespace nw {

// What the reading of the configuration found wrong, for its caller to
// report: the line for the user, a printf format (with its "\n") whose one %s
// takes value, the text from the file; logLine, when not empty, is the line
// the log keeps instead, for a value that may hold a password. aboutFile: the
// file itself could not be opened, value its name (the cause may say more
// than the line). A fatal finding ends the reading; the others are warnings.
struct ConfigFinding {
  std::string format;
  std::string value;
  std::string logLine;
  int error = 0;  // the system's reason, 0 when there is none
  bool aboutFile = false;
  bool fatal = true;
};
using ConfigFindingFn = void (*)(const ConfigFinding& finding, void* context);

// Reads the configuration file `name` into node: its settings and points.
// Done when the whole file was read and an own address is set; not done
// after a fatal finding. Every finding goes to onFinding, in the order of the
// file, as it is made: a line that matches no keyword ("Invalid string ...")
// is a warning and does not change the outcome. Prints nothing.
// Numbers are read by readDecimal (base/decimal.h) in its signed form: the
// DAY value wraps modulo 2^32 (NumberOverflow::kWrap), a point number keeps
// the low 16 bits as a signed number (NumberOverflow::kLow16); text without
// digits reads as 0.
Outcome readCfg(const DosStr& name, NodeState& node, ConfigFindingFn onFinding, void* context);

// A path that the configuration names: the keyword that names it (with its
// trailing blank), the setting that holds it (null or empty when the
// configuration gives none) and whether runs write temporary files beside it.
struct ConfiguredPath {
  const char* keyword;
  const DosStr& value;
  bool tempFilesBeside;
};
using ConfiguredPathFn = void (*)(const ConfiguredPath& path, void* context);

// Hands every setting that a keyword names a path with to fn, in the order of
// the keywords, whether the configuration gave it or not. Whatever must hold
// for each of the node's paths (the root-run check, the sweep of temporary
// files) walks them here, so that a keyword added for a path is seen there
// too.
void forEachConfiguredPath(const Settings& settings, ConfiguredPathFn fn, void* context);

}  // namespace nw
