// The bookkeeping that both systems' stop handlers share (stop_signals.cpp): the first stop
// received, and the line and exit status that end the program on a stop until its run begins. The
// handlers themselves and their system calls are in stop_signals_posix.cpp and
// stop_signals_win32.cpp. Lock-free only: a POSIX signal handler calls these.
#pragma once

#include <string_view>

namespace quenby::stop_signals {

// Records number as the stop received, unless one was already.
void RecordStop(int number);

// While EndProgramOnStop is in force: true, with the line to write and the status to end with.
bool EndsProgram(std::string_view& line, int& exitStatus);

// Calls what SetLastWordsOnStop gave, if anything, once.
void SayLastWords();

} // namespace quenby::stop_signals
