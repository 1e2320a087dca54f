// One entry of a day folder on its way through the copy: what its name makes of it, and, once a
// thread has decided and copied it, the outcome for the job to log and count.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace quenby {

struct TDayEntry {
    enum Kind : std::uint8_t {
        kIgnored,   // left without a trace: a hidden name, too short, outside the times of day
        kRecording, // goes to the copy decision
        kXml,       // goes to the decision only after a file of the folder was copied before it
    };
    enum State : int {
        kPending,    // not decided yet
        kPassedOver, // left without a trace
        kQueued,     // to be copied, by whichever thread takes it
        kDone,       // decided, and copied where it had to be
        kAbandoned,  // the run was stopped before its copy began
    };

    std::string Name;       // its storage is reused by the entries that take this place later
    unsigned char Type = 0; // d_type from the listing
    Kind EntryKind = kIgnored;
    std::atomic<int> EntryState{kPending};

    // Results: the decision by the job's thread, the copy's by the thread that copied it (written
    // before it stores kDone).
    int Outcome = 0; // a TCompareResult
    int Error = 0;   // errno of a failed copy
    bool SizesDiffer = false;
    bool DestinationExisted = false;
    long long SourceSize = 0;
    long long DestinationSize = 0;
};

} // namespace quenby
