// The names of character sets that letters give in their CHRS kludge
// ("^ACHRS: CP866 2": the set and its level) and in the older CODEPAGE kludge
// ("^ACODEPAGE: 866"), and the sets they stand for, as the system's
// converter knows them (platform/charset.h).
#pragma once

#include "platform/charset.h"

namespace nw {

// The set that a name of the field stands for ("CP866", "+7_FIDO",
// "LATIN-1"; names are compared without regard to case, '-' and '_'); null
// for a name the table does not know.
const Charset* charsetNamed(const char* name);

// The set that a letter's kludge values name: chrs is the CHRS value (its
// first word is the name), codePage the CODEPAGE value, either empty when
// the letter has none. IBMPC, the IBM PC's set, takes its code page from the
// CODEPAGE value and is code page 437 without one; a CODEPAGE value alone
// names its code page too. Null when the letter names no set, or one that
// the table does not know.
const Charset* charsetOfKludges(const char* chrs, const char* codePage);

}  // namespace nw
