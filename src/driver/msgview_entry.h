// The command line of nodeward-msgview, the viewer of stored messages and
// point data files.
#pragma once

namespace nw {

// nodeward-msgview [--dat] [--charset SET] [--] FILE...: shows each file in
// turn (as point data files after --dat); SET, a name of the CHRS kludge, is
// the character set of a message that names none (msg_view.h). Exit statuses as the program's: 0
// when every file was shown and is well formed (and with no argument, after the usage text), 1 when
// one was not (its line says why, and the error signal sounds once at the end), 2 when the command
// line is not understood.
int runMsgView(int argc, char** argv);

}  // namespace nw
