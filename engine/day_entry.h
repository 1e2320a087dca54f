// One entry of a day folder on its way through the copy: what its name makes of it, and, once a
// thread has decided and copied it, the outcome for the job to log and count.
#pragma once

#include <sys/stat.h>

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

    // Who looks up the file facts of a recording: a copying thread ahead of time, or the job's
    // thread when it gets there first.
    enum FactsState : int {
        kFactsFree,  // not looked up, and free to be
        kFactsBusy,  // being looked up by a copying thread
        kFactsReady, // looked up by a copying thread
        kFactsTaken, // the job's thread looks them up itself (or the entry needs none)
    };

    std::string Name;       // its storage is reused by the entries that take this place later
    unsigned char Type = 0; // d_type from the listing
    Kind EntryKind = kIgnored;
    std::atomic<int> EntryState{kPending};

    // The facts the decision rests on.
    std::atomic<int> Facts{kFactsTaken};
    bool HaveSource = false;      // a regular file at the source (links followed)
    bool SourceIsFile = false;    // known to be one, from the listing, without its stat
    bool HaveDestination = false; // a regular file at the destination
    struct stat SourceFacts {};
    struct stat DestinationFacts {};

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
