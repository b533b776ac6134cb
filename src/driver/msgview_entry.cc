/*
 * Reads the options first, into a choice between message and data files and a fallback character
 * set, then hands each remaining argument to showMessage or showDataFile. A fault in the command
 * line ends the run before any file is opened, while a fault in one file does not keep the next
 * from being shown.
 */
#include "driver/msgview_entry.h"

#include <cstdio>
#include <cstring>

#include "base/day_number.h"
#include "base/error_signal.h"
#include "base/report.h"
#include "driver/dat_view.h"
#include "driver/exit_status.h"
#include "driver/msg_view.h"
#include "netmail/charset_names.h"
#include "platform/charset.h"

namespace nw {

namespace {

void msgViewHelp() {
  std::printf("nodeward-msgview %d.%d - shows stored netmail messages and point data files\n",
              NODEWARD_VERSION_MAJOR, NODEWARD_VERSION_MINOR);
  std::printf("Usage:  nodeward-msgview  FILE.msg...        - show stored messages\n");
  std::printf("        nodeward-msgview  --dat FILE.dat...  - show point data files\n");
  std::printf(
      "        --charset SET                - a message's character set where it names none\n");
}

}  // namespace

int runMsgView(int argc, char** argv) {
  if (argc < 2) {
    msgViewHelp();
    return kExitOk;
  }
  bool dataFiles = false;
  ViewCharsets charsets;
  int first = 1;
  // An argument without a leading '-' ends the options, so an option after the first file name is
  // taken for a file.
  for (; first < argc && argv[first][0] == '-'; ++first) {
    const char* option = argv[first];
    if (std::strcmp(option, "--") == 0) {
      // Steps past "--", so that a file name after it may begin with '-'.
      ++first;
      break;
    }
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
      msgViewHelp();
      return kExitOk;
    }
    const char* charsetName = nullptr;
    if (std::strncmp(option, "--charset=", 10) == 0) {
      charsetName = option + 10;
    } else if (std::strcmp(option, "--charset") == 0) {
      if (first + 1 >= argc) {
        std::printf("No character set after --charset\n");
        msgViewHelp();
        errorBeep();
        return kExitUsage;
      }
      // Takes the name as well; the loop's own step then moves past it. When the option is
      // repeated, the last set counts.
      charsetName = argv[++first];
    }
    if (charsetName) {
      charsets.fallback = charsetNamed(charsetName);
      // UTF-8 is accepted without asking charsetAvailable; any other set must be one that the
      // system converts.
      if (!charsets.fallback ||
          !(isUtf8Charset(*charsets.fallback) || charsetAvailable(*charsets.fallback))) {
        printShown("Unknown character set %s\n", charsetName);
        msgViewHelp();
        errorBeep();
        return kExitUsage;
      }
      continue;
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
  // The terminal's set, which the decoded texts of messages are shown in.
  if (!dataFiles) charsets.terminal = terminalCharset();
  // Taken once, so that all data files are measured against the same day even if midnight passes
  // during the run.
  DayNumber today = DayNumber::today();
  bool failed = false;
  for (int i = first; i < argc; ++i) {
    if (i > first) std::fputc('\n', stdout);
    int result =
        dataFiles ? showDataFile(argv[i], stdout, today.n) : showMessage(argv[i], stdout, charsets);
    failed = failed || result != 0;
  }
  if (!failed) return kExitOk;
  errorBeep();
  return kExitFailure;
}

}  // namespace nw
