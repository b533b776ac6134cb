#include "driver/netmail_report.h"

#include <cerrno>
#include <cstdio>

#include "base/report.h"

namespace nw {

bool reportUnwritten(const std::string& writtenPath, const DosStr& netmailDir) {
  if (!writtenPath.empty()) return false;
  int error = errno;
  if (netmailDir.isNull()) {
    reportFailure("Netmail directory (NMAIL) is not set\n");
  } else {
    reportFileFailure(error, "Can not write netmail message in %s\n", netmailDir.text);
  }
  return true;
}

}  // namespace nw
