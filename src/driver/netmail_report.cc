/*
 * Picks the failure text by whether netmailDir is null; the outcome's error goes along only when a
 * directory was set.
 */
#include "driver/netmail_report.h"

#include "base/report.h"

namespace nw {

void reportUnwritten(const Outcome& written, const DosStr& netmailDir) {
  int error = written.error;
  if (netmailDir.isNull()) {
    reportFailure("Netmail directory (NMAIL) is not set\n");
  } else {
    reportFileFailure(error, "Can not write netmail message in %s\n", netmailDir.text);
  }
}

}  // namespace nw
