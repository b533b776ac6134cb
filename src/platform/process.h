// The running process as the system knows it.
#pragma once

namespace nw {

// The system's number for this process.
unsigned long processId();

}  // namespace nw
