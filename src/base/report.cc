#include "base/report.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/error_signal.h"

namespace nw {

namespace {

ReportLog reportLog = nullptr;

void logLine(char mark, const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return;
  std::string line(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(&line[0], line.size(), format, args);
  line.resize(static_cast<size_t>(length));
  reportLog(mark, line.c_str());
}

}  // namespace

bool reportFailure(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (reportLog) {
    va_list copy;
    va_copy(copy, args);
    logLine('!', format, copy);
    va_end(copy);
  }
  std::vprintf(format, args);
  va_end(args);
  errorBeep();
  return false;
}

ReportLog setReportLog(ReportLog log) {
  ReportLog previous = reportLog;
  reportLog = log;
  return previous;
}

void reportNote(char mark, const char* format, ...) {
  if (!reportLog) return;
  va_list args;
  va_start(args, format);
  logLine(mark, format, args);
  va_end(args);
}

}  // namespace nw
