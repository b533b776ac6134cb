/*
 * Probes each standard descriptor with fcntl and fills the closed ones, lowest first.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/standard_streams.h"

namespace nw {

bool keepStandardStreamsTaken() {
  bool outputClosed = false;
  // In order: a device opened takes the lowest free descriptor.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int taken = -1;
    if (fd == 1) {
      outputClosed = true;
      taken = open("/dev/full", O_WRONLY | O_NOCTTY);
    }
    if (taken < 0) taken = open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    // When 0 could not be filled, the device opened for 1 lands on 0 and is moved here.
    if (taken >= 0 && taken != fd) {
      dup2(taken, fd);
      close(taken);
    }
  }
  return outputClosed;
}

}  // namespace nw
