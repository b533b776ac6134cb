// The usage text.
#pragma once

namespace nw {

// Prints the banner and a usage line for each command on standard output.
void help();

}  // namespace nw
