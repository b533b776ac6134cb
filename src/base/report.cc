#include "base/report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/error_signal.h"
#include "base/outside_text.h"
#include "platform/files.h"

namespace nw {

namespace {

ReportLog reportLog = nullptr;

// What is known of standard output: closed at start, the reason of the
// first write that failed, whether that loss has been reported.
bool outputClosedAtStart = false;
int outputError = 0;
bool outputLossReported = false;

std::string formatted(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return std::string();
  std::string line(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(&line[0], line.size(), format, args);
  line.resize(static_cast<size_t>(length));
  return line;
}

// Hands the line to the log, with ": reason" before its line end when error
// is not 0.
void logLine(char mark, std::string line, int error) {
  if (error != 0) {
    size_t end = line.size();
    if (end > 0 && line[end - 1] == '\n') --end;
    line.insert(end, std::string(": ") + reasonText(error));
  }
  reportLog(mark, line.c_str());
}

// What reaches the terminal: every control that the line's values carry as
// '?', the line's own end kept.
void print(const std::string& line) {
  std::string shown = shownLine(line);
  if (std::fwrite(shown.data(), 1, shown.size(), stdout) != shown.size() && outputError == 0)
    outputError = errno;
}

// Prints, logs (logText when given, else the printed line) and signals.
void printLogAndSignal(const char* logText, int error, const char* format, va_list args) {
  std::string line = formatted(format, args);
  print(line);
  if (reportLog) logLine('!', logText ? std::string(logText) : line, error);
  errorBeep();
}

}  // namespace

void reportFailure(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printLogAndSignal(nullptr, 0, format, args);
  va_end(args);
}

void reportSystemFailure(int error, const char* format, ...) {
  va_list args;
  va_start(args, format);
  printLogAndSignal(nullptr, error, format, args);
  va_end(args);
}

void reportFailureLoggedAs(const char* logText, const char* format, ...) {
  va_list args;
  va_start(args, format);
  printLogAndSignal(logText, 0, format, args);
  va_end(args);
}

void reportFileFailure(int error, const char* format, const char* name) {
  // The log adds the system's reason where it says more than the line
  // (a directory's "Is a directory").
  if (isNotRegularFileError(error)) {
    reportSystemFailure(error == EISDIR ? error : 0, "%s is not a regular file\n", name);
  } else if (error == EROFS) {
    reportFailure("%s is on a read-only file system\n", name);
  } else {
    reportSystemFailure(error, format, name);
  }
}

ReportLog setReportLog(ReportLog log) {
  ReportLog previous = reportLog;
  reportLog = log;
  return previous;
}

void printShown(const char* format, ...) {
  va_list args;
  va_start(args, format);
  print(formatted(format, args));
  va_end(args);
}

void noteStandardOutputClosed() {
  outputClosedAtStart = true;
}

bool standardOutputWritten() {
  errno = 0;
  if (std::fflush(stdout) != 0 && outputError == 0) outputError = errno;
  if (!std::ferror(stdout)) return true;
  if (!outputLossReported) {
    outputLossReported = true;
    if (reportLog) {
      if (outputClosedAtStart) {
        reportLog('!', "Can not write standard output: closed at the start of the run\n");
      } else {
        logLine('!', "Can not write standard output\n", outputError);
      }
    }
    errorBeep();
  }
  return false;
}

bool reportLogged() {
  return reportLog != nullptr;
}

void reportNote(char mark, const char* format, ...) {
  if (!reportLog) return;
  va_list args;
  va_start(args, format);
  logLine(mark, formatted(format, args), 0);
  va_end(args);
}

}  // namespace nw
