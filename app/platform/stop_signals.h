// The stop requests the system sends a running program (an interrupt key, a service stop, a
// closed terminal). HoldStopSignals runs in the program's very first code and InstallStopSignals
// first thing in main, before any other thread exists, so that a stop is never lost and never ends
// the program outright. The handler records the request, sets the stop flag it was given (the job
// sees the stop without any turn of an event loop), and makes StopSignalHandle readable for a
// window's event loop.
#pragma once

#include <atomic>
#include <string_view>

namespace quenby {

// Holds the stop signals back (blocks them) until InstallStopSignals: called before any static
// object of the program or of its libraries is made, so that a stop that comes meanwhile waits for
// its handler instead of ending the program. POSIX; nothing on Windows, where a console's stop
// reaches no program before its handler is set.
void HoldStopSignals();

// Interrupt and terminate, and for an unattended run hang-up (a closed terminal or ssh session),
// become stop requests; one that was ignored when the program started (nohup, a background job)
// stays ignored. A stop held since the start is handled now; one left to the system (hang-up for
// the window) gets back the mask it was started with. A write to a closed pipe costs the write,
// not the program.
void InstallStopSignals(bool unattended);

// Until KeepProgramOnStop: a stop writes line to standard error and ends the program at once
// with exitStatus, whatever it is waiting for (a display, a toolkit, a settings file): before its
// run began an unattended program has nothing to finish. A stop that came before this call is
// left to StopSignalReceived. line is cut at 511 bytes.
void EndProgramOnStop(std::string_view line, int exitStatus);
// From here a stop is a request to the program again (its run begins, or it saves its settings).
void KeepProgramOnStop();
// What a stop does before EndProgramOnStop's line and end: write, called from the handler (on
// POSIX a signal handler, so it may only do what one may do). Null: nothing.
void SetLastWordsOnStop(void (*write)());

// The first stop signal received (its system number), or 0.
int StopSignalReceived();

// From ArmStopFlag on, a stop sets *flag at once; DisarmStopFlag returns only when no handler can
// touch the flag any more, so the flag's owner may go right afterwards. One flag at a time.
void ArmStopFlag(std::atomic<bool>* flag);
void DisarmStopFlag();

// A descriptor (-1 when there is none) that becomes readable at each stop, for an event loop to
// watch; DrainStopSignals empties it and returns how many stops it held.
int StopSignalHandle();
int DrainStopSignals();

} // namespace quenby
