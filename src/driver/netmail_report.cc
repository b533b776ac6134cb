#include "driver/netmail_report.h"

#include <cstdio>

#include "driver/signal.h"
#include "register/settings.h"

namespace nw {

bool reportUnwritten(const char* writtenPath) {
  if (writtenPath) return false;
  const char* dir = settings.netmailDir.text;
  if (!dir || !*dir) {
    std::printf("Netmail directory (NMAIL) is not set\n");
  } else {
    std::printf("Can not write netmail message in %s\n", dir);
  }
  errorBeep();
  return true;
}

}  // namespace nw
