#include "driver/netmail_report.h"

#include <cstdio>

#include "driver/signal.h"
#include "register/settings.h"

namespace nw {

bool reportUnwritten(const char* writtenPath) {
  if (writtenPath) return false;
  if (settings.netmailDir.isNull()) {
    std::printf("Netmail directory (NMAIL) is not set\n");
  } else {
    std::printf("Can not write netmail message in %s\n", settings.netmailDir.text);
  }
  errorBeep();
  return true;
}

}  // namespace nw
