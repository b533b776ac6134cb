// The run's log: what each run did and every failure it reported, appended
// to the file that the configuration's LOG line names, in the line form that
// the node's other FidoNet software (binkd and its kin) writes:
//
//   + 25 Dec 02:30:01 nodeward[1234] check: point 5: accepted
//
// a mark of the line's weight ('!' a failure, '+' what was done, ' ' a
// detail), the day, month and time of day, the program's name with the
// process number, the command, and the text. Every line goes out with one
// write at the end of the file, so the lines of runs at once never mix.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"

namespace nw {

// The line marks.
constexpr char kLogFailure = '!';
constexpr char kLogDone = '+';
constexpr char kLogDetail = ' ';

// One line of the log, "\n" at its end: text without its own "\n", the
// program's name (its first 40 bytes) and the text with each control byte
// shown as '?' (base/outside_text.h), so that nothing a letter, the
// configuration or the program's name carries can start a line of its own.
// With utf8Text, text is shown by the rule for UTF-8 instead, which keeps
// its well-formed characters whole (appendShownUtf8Text).
std::string formatLogLine(char mark, const LocalDateTime& when, const char* program,
                          unsigned long pid, const char* command, const char* text,
                          bool utf8Text = false);

// The program's name as the log gives it: the last part of its path,
// without an ".exe" at its end.
std::string logProgramName(const char* programPath);

// Starts the run's log: the lines reported from here on (report.h) are held
// until openRunLog says where they go.
void beginRunLog(const std::string& program, const char* command);

// Sends the log to the file at path once the configuration has been read,
// the lines held so far first. Without a path (null or empty) the held lines
// are dropped and nothing more is kept. A log that cannot be opened or
// written costs the run one line on standard output and nothing more: no
// signal, no change of the outcome; the run logs nothing further then.
void openRunLog(const char* path);

// A line for the log, as reportNote hands one, whose text holds UTF-8 (a
// letter's names decoded from its character set): its outside parts shown
// already, by shownText or as decoded text by appendShownUtf8Text, the line
// keeps its UTF-8 characters whole. Another report log than the run's gets it
// as reportNote's.
void noteUtf8Text(char mark, const std::string& text);

// Closes the log; nothing more is kept.
void endRunLog();

// A detail line for each group of up to 16 of numbers, "what: 1, 2, 3";
// none when numbers is empty.
void notePointNumbers(const char* what, const std::vector<int>& numbers);

}  // namespace nw
