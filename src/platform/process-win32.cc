#include <windows.h>

#include "platform/process.h"

namespace nw {

unsigned long processId() {
  return GetCurrentProcessId();
}

}  // namespace nw
