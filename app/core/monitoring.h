// What the machine's monitoring learns of one unattended run or check when it ends, however it
// ends: the record (--record FILE, outcome_record.h) and the metrics (--metrics FILE,
// outcome_metrics.h), each file replaced whole (outcome_files.h), and one event for the system's
// log (TEventSink; Windows' Application log). A dry run leaves nothing behind, and no event.
//
// There is one for the process (Monitoring()): a program ends at the end of its flow, in its stop
// handler when a stop comes before its run began (EndProgramOnStop: the files of a run that did
// not begin are made ready for it at Begin), or where a window's display went away. The window
// library uses the program's own.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "command_line.h"
#include "outcome_event.h"
#include "outcome_facts.h"

namespace quenby::app {

class TMonitoring {
public:
    using TEventSink = std::function<void(const TOutcomeEvent& Event)>;

    // For an unattended run that is no dry run, or a check: from here the lines of standard error
    // are kept, and a stop that ends the program writes the files of a run that did not begin.
    // Otherwise this and everything below does nothing. The sink is not called from a stop handler.
    void Begin(const TCommandLine& CommandLine, TEventSink Sink);

    // A run's job ended (JobTerminated), within this window.
    void NoteRun(const TRunOutcome& Outcome, const TRunWindowTexts& Window);
    // The check read the destination.
    void NoteCheck(const TCheckCounts& Counts);
    // Why no run took place, where the program decided it; the first one counts.
    void NoteNoRun(std::string Reason);

    // Writes the files and reports the event once; a line on standard error for a file that could
    // not be written (the exit status stays). Returns ExitStatus.
    int End(int ExitStatus);

    // The facts End would write now (tests).
    TOutcomeFacts Facts(int ExitStatus, long long EndedMs) const;

private:
    static void OnStandardErrorLine(TSeverity Severity, std::string_view Text);
    static void WriteStopFiles();
    void PrepareStopFiles();

    // The files a stop before the run writes: each text in two parts with the stop's moment
    // between them.
    struct TStopFile {
        std::string Path;
        std::string Temporary;
        std::string Before;
        std::string After;
    };

    mutable std::mutex FMutex;
    bool FActive = false;
    bool FEnded = false;
    TCommandLine FCommandLine;
    TEventSink FSink;
    TOutcomeFacts FFacts; // what is known before the end
    std::optional<TRunOutcome> FRun;
    std::optional<TCheckCounts> FCheck;
    std::optional<TRunWindowTexts> FWindow;
    std::string FReason;
    TStopFile FStopRecord;  // the moment is the end's
    TStopFile FStopMetrics; // the moment is the duration's
};

TMonitoring& Monitoring();

} // namespace quenby::app
