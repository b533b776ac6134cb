// The send command: builds the node's segment of the point list and sends it
// to the point list coordinator when it has changed.
#pragma once

namespace nw {

// Runs the command for the program at selfPath (its configuration and data
// file lie beside it). Returns an exit status from driver/entry.h.
int runSend(const char* selfPath);

}  // namespace nw
