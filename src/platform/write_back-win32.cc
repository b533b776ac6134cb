#include "platform/write_back.h"

namespace nw {

// The system writes the file out in its own time; the flush at the end
// stays the only one.
void startWriteBack(FILE*, int64_t, int64_t, bool) {}

}  // namespace nw
