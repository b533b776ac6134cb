// How a failure reaches the user: one line on standard output, then the
// error signal. Every layer reports through here, so a log can follow every
// failure from one place.
#pragma once

namespace nw {

// What is printed goes through base/outside_text.h: the control bytes that
// the values carry (a name, a path, a line of the configuration) show as '?'.

// Prints the printf-formatted line (the format carries its own "\n"),
// flushes standard output and sounds the error signal; the line also goes to
// the report log when one is set.
void reportFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// As reportFailure; the log's line also gives the system's reason for the
// failure: ": " and the text of the error number `error` before its "\n".
// An error of 0 (no reason known) adds nothing.
void reportSystemFailure(int error, const char* format, ...) __attribute__((format(printf, 2, 3)));

// As reportSystemFailure, for a format whose one %s is the name of a file
// (or directory) that could not be opened, read or written: when error says
// that the file is no regular file (a directory, a FIFO, a device), the line
// is "NAME is not a regular file" instead, whatever the format, and when it
// says that the file lies on a file system mounted read-only (EROFS),
// "NAME is on a read-only file system": the cause, which the SysOp could not
// tell from the format's line.
void reportFileFailure(int error, const char* format, const char* name)
    __attribute__((format(printf, 2, 0)));

// As reportFailure, but the log receives logLine (ending in "\n") in place of
// the printed line: for a line that shows what the log must never keep, such
// as a password.
void reportFailureLoggedAs(const char* logLine, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Receives each line handed to the report log: `mark` is '!' for a failure
// reported by reportFailure, or the mark given to reportNote; `line` is the
// formatted text as printed, its "\n" included.
using ReportLog = void (*)(char mark, const char* line);

// Sets the report log; null (the start) sends lines nowhere but standard
// output. The previous log is returned.
ReportLog setReportLog(ReportLog log);

// A line for standard output only, shown as a failure's line is: no log, no
// signal.
void printShown(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A line for the report log only: nothing is printed, no signal sounds, and
// without a log nothing happens.
void reportNote(char mark, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Whether a report log is set: a note that takes work to make (the numbers
// of every point) is made only for a log that takes it.
bool reportLogged();

// Standard output that cannot be written (a full disk, a closed pipe, a
// descriptor closed at start) loses what the run tells the SysOp, so the
// run has failed, whatever its work did; the message cannot be shown, so the
// exit status and the log tell.

// Remembers that standard output was closed when the run started
// (platform/standard_streams.h), the reason that its output is lost.
void noteStandardOutputClosed();

// Flushes standard output; false when anything printed so far could not be
// written. The first time it finds so, the report log gets the failure line
// "Can not write standard output: REASON" and the error signal sounds.
bool standardOutputWritten();

}  // namespace nw
