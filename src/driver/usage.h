// The usage text.
#pragma once

namespace nw {

// Prints the banner and the three usage lines on standard output.
void help();

}  // namespace nw
