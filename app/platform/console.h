// What the program needs of its standard streams: whole lines on standard error, whether it is a
// terminal and how wide, and whether it is the stream the service manager's journal gave us.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenby {

// At the program's start: a standard stream that is closed keeps its number, taken by a descriptor
// that cannot be written, so that no file the program opens later (a log, its stop pipe) gets
// that number and the lines meant for the stream. Nothing on Windows, whose handles are no numbers.
void KeepStandardStreams();

// Writes text to standard error with as few writes as it takes (one for a line), going on after
// signals; false when the stream is closed or broken (the text is then lost, nothing else), with
// the system's error in *error when it is given.
bool WriteToStandardError(std::string_view text, int* error = nullptr);
// The same for standard output.
bool WriteToStandardOutput(std::string_view text, int* error = nullptr);
// The same for a terminal's progress line (standard error too, written in place).
bool StandardErrorIsTerminal();
// The terminal's width in columns; 0 when it is not known.
int StandardErrorColumns();
// True when standard error is the open file with this device and inode number.
bool StandardErrorIs(std::uintmax_t device, std::uintmax_t inode);

} // namespace quenby
