// The report of a message that could not be written into the netmail
// directory.
#pragma once

namespace nw {

// writtenPath is what writeNetmail returned. When it is null, prints why no
// message could be written (no netmail directory configured, or the one
// configured refused it), sounds the error signal and returns true; otherwise
// does nothing and returns false.
bool reportUnwritten(const char* writtenPath);

}  // namespace nw
