// Processors without a carry-less multiply: the table does all the work.
#include "platform/crc_accel.h"

namespace nw {

CrcFold bestCrcFold() {
  return CrcFold::kNone;
}

bool isCrcFoldSupported(CrcFold way) {
  return way == CrcFold::kNone;
}

size_t foldCrc(uint32_t, const unsigned char*, size_t, unsigned char*) {
  return 0;
}

size_t foldCrcWith(CrcFold, uint32_t, const unsigned char*, size_t, unsigned char*) {
  return 0;
}

}  // namespace nw
