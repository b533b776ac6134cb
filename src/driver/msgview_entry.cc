/*
 * Reads the options, then passes the remaining arguments one by one to showDataFile or showMessage
 * and folds their results into one exit status. A file that fails does not stop the ones after it.
 */
#include "driver/msgview_entry.h"

#include <cstdio>
#include <cstring>

#include "base/day_number.h"
#include "base/error_signal.h"
#include "driver/dat_view.h"
#include "driver/exit_status.h"
#include "driver/msg_view.h"

namespace nw {

namespace {

void msgViewHelp() {
  std::printf("nodeward-msgview %d.%d - shows stored netmail messages and point data files\n",
              NODEWARD_VERSION_MAJOR, NODEWARD_VERSION_MINOR);
  std::printf("Usage:  nodeward-msgview  FILE.msg...        - show stored messages\n");
  std::printf("        nodeward-msgview  --dat FILE.dat...  - show point data files\n");
}

}  // namespace

int runMsgView(int argc, char** argv) {
  if (argc < 2) {
    msgViewHelp();
    return kExitOk;
  }
  bool dataFiles = false;
  int first = 1;
  // Options count only before the first file name: in "a.msg --dat" the second argument is taken
  // as a file.
  for (; first < argc && argv[first][0] == '-'; ++first) {
    const char* option = argv[first];
    // After "--" a file name may itself begin with '-'.
    if (std::strcmp(option, "--") == 0) {
      ++first;
      break;
    }
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
      msgViewHelp();
      return kExitOk;
    }
    if (std::strcmp(option, "--dat") != 0) {
      std::printf("Unknown option %s\n", option);
      msgViewHelp();
      errorBeep();
      return kExitUsage;
    }
    dataFiles = true;
  }
  if (first >= argc) {
    std::printf("No file to show\n");
    msgViewHelp();
    errorBeep();
    return kExitUsage;
  }
  // The day is read once, so a run across midnight uses one date for all files.
  DayNumber today = DayNumber::today();
  bool failed = false;
  for (int i = first; i < argc; ++i) {
    if (i > first) std::fputc('\n', stdout);
    int result = dataFiles ? showDataFile(argv[i], stdout, today.n) : showMessage(argv[i], stdout);
    // The file has already been shown when its result is merged, so an earlier failure skips
    // nothing.
    failed = failed || result != 0;
  }
  if (!failed) return kExitOk;
  errorBeep();
  return kExitFailure;
}

}  // namespace nw
