// Keeps what the copies of a run hold in the page cache, written but not yet on the disk, under a
// few MiB (the copier's, file_copy_posix.cpp). Every kWindow bytes copied, a thread of its own
// calls syncfs on the destination's file system; the kernel's flusher threads do the writing, so
// the copying thread pays only a count. Without it the run's last flush pushed the whole run's
// data at the disk at once, and a program beside the run that forces its own writes (a call
// logger's fdatasync) waited behind all of it. Priorities do not help: the flusher threads write
// that data, not the process.
//
// A copy waits to start only while a flush is under way and another window has been copied since
// it began, and never longer than kLongestHold after that flush began: a destination that stops
// answering then meets the copy itself, as it would without this. The run's last flush still runs
// and still decides; Finish, after it, adds the first error these flushes met. A flush that does
// not return never holds the end of a run: the thread is then left to it, holding only its own
// descriptor and state.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "file_facts.h"

namespace quenby {

class TWriteBack {
public:
    // What the copies may hold of the page cache before they are forced to disk (bench/run.py,
    // recorder case).
    static constexpr long long kWindow = 8LL << 20;
    static constexpr auto kLongestHold = std::chrono::seconds(10);

    // Starts the thread; throws std::system_error when the system refuses one.
    TWriteBack();
    // Ends the thread without waiting for a flush under way.
    ~TWriteBack();
    TWriteBack(const TWriteBack&) = delete;
    TWriteBack& operator=(const TWriteBack&) = delete;

    // Before a copy's data is written.
    void WaitForRoom();
    // After a copy of Bytes was named in the folder DirFd.
    void Copied(int DirFd, long long Bytes);
    // After the run's last flush returned: waits up to kLongestHold for a flush under way, ends the
    // thread, and returns the first error of its flushes (0 for none).
    TSysError Finish();

private:
    struct TShared {
        ~TShared();
        std::mutex Mutex;
        std::condition_variable_any Requested;
        std::condition_variable Changed;
        long long Unflushed = 0;                     // copied since the last flush began, the one under way included
        long long Flushing = 0;                      // what the flush under way covers
        bool Busy = false;                           // a flush is under way
        int Request = -1;                            // a folder of the file system to flush next
        TSysError Error = 0;                         // the first a flush met
        std::chrono::steady_clock::time_point Since; // the awaited flush was asked for or began
    };
    static void Serve(const std::stop_token& Stop, const std::shared_ptr<TShared>& Shared);
    // Stops the thread: joined when idle, left to a flush under way that has not returned.
    void End();

    std::shared_ptr<TShared> FShared = std::make_shared<TShared>();
    std::jthread FThread; // last: started once the rest stands
};

} // namespace quenby
