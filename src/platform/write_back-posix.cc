#include <fcntl.h>

#include "platform/write_back.h"

namespace nw {

void startWriteBack(FILE* stream, int64_t offset, int64_t length, bool wait) {
#if defined(SYNC_FILE_RANGE_WRITE)
  unsigned int flags = SYNC_FILE_RANGE_WRITE;
  if (wait) flags |= SYNC_FILE_RANGE_WAIT_BEFORE;
  // A hint only: a file system that refuses it is flushed at the end all the
  // same, so its error is of no use here.
  (void)sync_file_range(fileno(stream), static_cast<off_t>(offset), static_cast<off_t>(length),
                        flags);
#else
  (void)stream;
  (void)offset;
  (void)length;
  (void)wait;
#endif
}

}  // namespace nw
