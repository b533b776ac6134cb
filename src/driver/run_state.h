// What a command of this run works on, made once by the dispatch and passed
// to the command: the program's path (its configuration and data file lie
// beside it), the node as the command reads it, the writer of the run's
// netmail messages, and the register's lock, held from the start of a command
// that writes the register to the end of the run (driver/command_start.h).
#pragma once

#include <string>

#include "netmail/msg_writer.h"
#include "platform/lock.h"
#include "register/node_state.h"

namespace nw {

struct RunState {
  explicit RunState(std::string self, const char* serialStore)
      : selfPath(std::move(self)), netmail(serialStore) {}

  std::string selfPath;
  NodeState node;
  NetmailWriter netmail;
  RegisterLock lock;
};

}  // namespace nw
