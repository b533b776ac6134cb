#include <unistd.h>

#include "platform/process.h"

namespace nw {

unsigned long processId() {
  return static_cast<unsigned long>(getpid());
}

}  // namespace nw
