// Lines for the person or scheduler that runs the program: one line per problem on standard error,
// "quenby: " and the text. When standard error is the systemd journal (JOURNAL_STREAM names it),
// each line starts with its syslog priority, so the journal files errors and warnings apart. A
// closed or broken standard error loses the line and nothing else. No Qt.
#pragma once

#include <string>
#include <string_view>

namespace quenby::app {

// How bad the news is; the values are the syslog priorities the journal reads from "<N>".
enum class TSeverity : int {
    Error = 3,   // the run did not happen, or did not do all it should (exit status 1 or 2)
    Warning = 4, // the run went on, or ended as asked, but something deserves a look
    Notice = 5,  // worth knowing, nothing wrong
};

// The whole line as written, with its line end: every control character of text (a line break in a
// path, an escape sequence) shows as "?", so that each problem stays one line.
std::string StandardErrorLine(TSeverity severity, std::string_view text, bool journal);

// Writes the line with a single write, so lines from different threads never mix.
void WriteStandardErrorLine(TSeverity severity, std::string_view text);
inline void WriteErrorLine(std::string_view text)
{
    WriteStandardErrorLine(TSeverity::Error, text);
}
inline void WriteWarningLine(std::string_view text)
{
    WriteStandardErrorLine(TSeverity::Warning, text);
}

// From here on every line written is also handed to listener, with its severity and its text as
// given (before control characters are shown as "?"), on the thread that writes it: the record of a
// run keeps them. Null: none.
using TStandardErrorListener = void (*)(TSeverity severity, std::string_view text);
void SetStandardErrorListener(TStandardErrorListener listener);

// True when JOURNAL_STREAM holds the device and inode of standard error ("dev:inode", as systemd
// sets it for a service whose output goes to the journal). Decided at the first line and kept.
bool StandardErrorIsJournal();

} // namespace quenby::app
