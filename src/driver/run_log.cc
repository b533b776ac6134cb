/*
 * Carries the lines that a run reports into a log file. beginRunLog makes keepLine the report log
 * and holds the formatted lines in memory; openRunLog opens the file, writes the held lines and
 * lets later ones go straight out; endRunLog closes it all. These share the single runLog object.
 * A failed open or write ends in stopLogging, after which the run stays active but logs nothing
 * until the next beginRunLog.
 */
#include "driver/run_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/outside_text.h"
#include "base/report.h"
#include "base/str.h"
#include "platform/append_file.h"
#include "platform/files.h"
#include "platform/process.h"

namespace nw {

namespace {

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr size_t kNumbersPerLine = 16;
constexpr size_t kProgramNameRoom = 40;  // bytes of the name a line keeps

// While active, the log is in one of three states: holding, writing to an open file, or stopped,
// with holding false and the file closed. putLine drops a line in the last.
struct RunLog {
  bool active = false;   // between beginRunLog and endRunLog
  bool holding = false;  // before openRunLog: lines wait in held
  std::string program;
  std::string command;
  std::string path;
  unsigned long pid = 0;
  std::vector<std::string> held;
  AppendFile file;
};

RunLog runLog;

// Leaves active as it is, so that endRunLog still has a run to end; with holding false, a later
// openRunLog returns at once.
void stopLogging() {
  runLog.file.close();
  runLog.held.clear();
  runLog.holding = false;
  setReportLog(nullptr);
}

void writeLine(const std::string& line) {
  if (runLog.file.append(line.data(), line.size())) return;
  // Taken before anything is printed, since printing may change errno.
  int error = errno;
  // Printed, not reported: the log's own trouble does not fail the run.
  printShown("Can not write log %s: %s\n", runLog.path.c_str(), reasonText(error));
  std::fflush(stdout);
  stopLogging();
}

void putLine(char mark, const char* text, bool utf8Text) {
  // The line is formatted when it is reported, so a held line keeps its own time, not that of the
  // later write.
  std::string line = formatLogLine(mark, localNow(), runLog.program.c_str(), runLog.pid,
                                   runLog.command.c_str(), text, utf8Text);
  if (runLog.holding) {
    runLog.held.push_back(line);
  } else if (runLog.file.isOpen()) {
    writeLine(line);
  }
}

void keepLine(char mark, const char* text) {
  putLine(mark, text, false);
}

}  // namespace

std::string formatLogLine(char mark, const LocalDateTime& when, const char* program,
                          unsigned long pid, const char* command, const char* text, bool utf8Text) {
  const char* month = when.month >= 1 && when.month <= 12 ? kMonths[when.month - 1] : "???";
  // The name the program was started by is outside text as well.
  std::string name = shownText(program);
  // The cut comes after the control bytes are replaced and keeps head large enough: 18 bytes up to
  // the name, 40 of name, at most 20 digits of process number, 20 of command and 5 of punctuation,
  // 103 in all.
  if (name.size() > kProgramNameRoom) name.resize(kProgramNameRoom);
  char head[128];
  std::snprintf(head, sizeof head, "%c %02d %s %02d:%02d:%02d %s[%lu] %.20s: ", mark, when.day,
                month, when.hour, when.minute, when.second, name.c_str(), pid, command);
  std::string line(head);
  size_t length = std::strlen(text);
  // Just one closing newline is taken off; an earlier one is shown as '?', so "a\nb\n" ends up as
  // "a?b" and the single newline added below.
  if (length > 0 && text[length - 1] == '\n') --length;
  if (utf8Text) {
    appendShownUtf8Text(line, text, length);
  } else {
    appendShownText(line, text, length);
  }
  line += '\n';
  return line;
}

std::string logProgramName(const char* programPath) {
  const char* name = programPath;
  for (const char* c = programPath; *c; ++c) {
    if (*c == '/' || *c == '\\') name = c + 1;
  }
  std::string result(name);
  // A name that is nothing but ".exe" is kept, as cutting it would leave none. The case of the
  // ending does not matter: "NODEWARD.EXE" gives "NODEWARD".
  if (result.size() > 4 && strFoldCmp(result.c_str() + result.size() - 4, ".exe") == 0)
    result.resize(result.size() - 4);
  return result;
}

void beginRunLog(const std::string& program, const char* command) {
  // A run still active is ended first, so its held lines do not pass into the new one.
  endRunLog();
  runLog.active = true;
  runLog.holding = true;
  runLog.program = program;
  runLog.command = command;
  runLog.pid = processId();
  setReportLog(keepLine);
}

void openRunLog(const char* path) {
  if (!runLog.active || !runLog.holding) return;
  if (!path || !*path) {
    stopLogging();
    return;
  }
  runLog.path = path;
  if (!runLog.file.open(path)) {
    int error = errno;
    printShown("Can not open log %s: %s\n", path, reasonText(error));
    std::fflush(stdout);
    stopLogging();
    return;
  }
  runLog.holding = false;
  std::vector<std::string> held;
  // Moved out first because a failed writeLine calls stopLogging, which clears runLog.held and
  // would pull the lines from under this loop. The closed file then ends the loop.
  held.swap(runLog.held);
  for (const std::string& line : held) {
    if (!runLog.file.isOpen()) break;
    writeLine(line);
  }
}

void noteUtf8Text(char mark, const std::string& text) {
  // The run's log takes the line while it is the report log; another report
  // log gets it as any reported line.
  ReportLog reportLog = setReportLog(nullptr);
  // setReportLog returns the log it replaces, so the current one is learned by taking it out and
  // putting it straight back.
  setReportLog(reportLog);
  if (runLog.active && reportLog == keepLine) {
    putLine(mark, text.c_str(), true);
  } else {
    // The text goes in as an argument, so a '%' in it is not read as a format.
    reportNote(mark, "%s", text.c_str());
  }
}

void endRunLog() {
  // Without a run the report log is left alone, as it may be one that other code has set.
  if (!runLog.active) return;
  stopLogging();
  runLog.active = false;
}

void notePointNumbers(const char* what, const std::vector<int>& numbers) {
  // Spares building the lists when no report log would take them.
  if (!reportLogged()) return;
  // Steps by whole groups, so 17 numbers give a line of 16 and a line of one.
  for (size_t first = 0; first < numbers.size(); first += kNumbersPerLine) {
    std::string list;
    for (size_t i = first; i < numbers.size() && i < first + kNumbersPerLine; ++i) {
      if (!list.empty()) list += ", ";
      list += std::to_string(numbers[i]);
    }
    reportNote(kLogDetail, "%s: %s\n", what, list.c_str());
  }
}

}  // namespace nw
