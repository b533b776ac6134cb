#include "driver/netmail_report.h"

#include <cerrno>
#include <cstdio>

#include "base/report.h"
#include "register/settings.h"

namespace nw {

bool reportUnwritten(const char* writtenPath) {
  if (writtenPath) return false;
  int error = errno;
  if (settings.netmailDir.isNull()) {
    reportFailure("Netmail directory (NMAIL) is not set\n");
  } else {
    reportFileFailure(error, "Can not write netmail message in %s\n", settings.netmailDir.text);
  }
  return true;
}

}  // namespace nw
