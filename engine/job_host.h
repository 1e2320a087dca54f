// What a backup job needs of the program that runs it: word that the status text changed, work
// run on the program's main thread, and the end notification. The Qt window implements it with
// queued calls.
#pragma once

#include <functional>

namespace quenby {

class TCopyFilesThread;

class TJobHost {
public:
    virtual ~TJobHost() = default;

    // Worker thread: the job's status text changed. Arrange for the main thread to read
    // job.TakeStatusText() soon and return at once; the worker never waits for the window. Not
    // called again until TakeStatusText has been read.
    virtual void StatusChanged(TCopyFilesThread& job) = 0;

    // Worker thread: run fn on the main thread and return once it has run.
    virtual void Synchronize(const std::function<void()>& fn) = 0;

    // Main thread, from ThreadTerminate: the run is over; forget the pointer to the job. The
    // job is still alive during this call (read its outcome here) and destroyed right after.
    virtual void JobTerminated(TCopyFilesThread& job) = 0;

    // Worker thread, the last thing it does after the job was destroyed.
    virtual void JobThreadFinished() = 0;
};

} // namespace quenby
