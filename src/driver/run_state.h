// What a command of this run works on, made once by the dispatch and passed
// to the command: the program's path and the node's files beside it, the node
// as the command's start read it, the writer of the run's netmail messages,
// and the register's lock, held from the start of a command that writes the
// register to the end of the run (driver/command_start.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "base/str.h"
#include "netmail/msg_writer.h"
#include "platform/lock.h"
#include "platform/paths.h"
#include "register/node_state.h"

namespace nw {

// The node's files, named after the program as it was started (a link under
// another name serves another node): its configuration, data file, the
// serial file that carries the last MSGID serial to the next run
// (netmail/msg_writer.h), and the register's lock file (platform/lock.h).
// Each is the program's path with its own extension, so they share one
// directory and base name.
struct NodeFiles {
  explicit NodeFiles(const std::string& selfPath)
      : config(selfPath.c_str()),
        data(selfPath.c_str()),
        serial(selfPath.c_str()),
        lock(selfPath.c_str()),
        memory(selfPath.c_str()) {
    named = !config.isNull() && !data.isNull() && !serial.isNull() && !lock.isNull() &&
            !memory.isNull();
    bool configFits = config.setExt(kCfgExt);
    bool dataFits = data.setExt(kDatExt);
    bool serialFits = serial.setExt(kSerialExt);
    bool lockFits = lock.setExt(kLockExt);
    bool memoryFits = memory.setExt(kMemoryExt);
    fits = configFits && dataFits && serialFits && lockFits && memoryFits;
  }

  DosStr config;
  DosStr data;
  DosStr serial;
  DosStr lock;
  DosStr memory;  // what send remembers of the points (register/point_memory.h)
  // False when there was no memory for the names.
  bool named = false;
  // False when a name is more than the build can hold (DosStr::setExt): the
  // names are then only reported, never opened.
  bool fits = false;
};

struct RunState {
  explicit RunState(std::string self)
      : selfPath(std::move(self)),
        files(selfPath),
        netmail(files.fits ? files.serial.text : nullptr) {}

  std::string selfPath;
  NodeFiles files;
  NodeState node;
  // How the start read the data file into node (see readDat: ENOENT for a
  // data file that does not exist, 0 for one cut short within its head).
  Outcome dataRead = Outcome::failure(0);
  // The point numbers of the data file's records in file order, for a
  // command whose row asks for them (driver/commands.h).
  std::vector<int16_t> records;
  NetmailWriter netmail;
  RegisterLock lock;
};

}  // namespace nw
