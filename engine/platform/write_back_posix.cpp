#include "write_back_posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

#include "unique_fd.h"

namespace quenby {

TWriteBack::TShared::~TShared()
{
    if (Request >= 0) {
        ::close(Request);
    }
}

TWriteBack::TWriteBack() : FThread([Shared = FShared](std::stop_token Stop) { Serve(Stop, Shared); }) {}

TWriteBack::~TWriteBack()
{
    End();
}

void TWriteBack::WaitForRoom()
{
    TShared& shared = *FShared;
    std::unique_lock lock(shared.Mutex);
    // Without a flush to wait for (a folder that could not be opened for it) the copy goes on.
    const auto room = [&] { return shared.Unflushed < 2 * kWindow || (!shared.Busy && shared.Request < 0); };
    while (!room()) {
        const auto until = shared.Since + kLongestHold;
        if (shared.Changed.wait_until(lock, until) == std::cv_status::timeout && shared.Since + kLongestHold <= until) {
            return;
        }
    }
}

void TWriteBack::Copied(int DirFd, long long Bytes)
{
    TShared& shared = *FShared;
    {
        const std::lock_guard lock(shared.Mutex);
        shared.Unflushed += Bytes;
        if (shared.Busy || shared.Request >= 0 || shared.Unflushed < kWindow) {
            return;
        }
        // A descriptor of its own: the folder may be closed before the flush begins.
        shared.Request = ::fcntl(DirFd, F_DUPFD_CLOEXEC, 0);
        if (shared.Request < 0) {
            return;
        }
        shared.Since = std::chrono::steady_clock::now();
    }
    shared.Requested.notify_one();
}

TSysError TWriteBack::Finish()
{
    TShared& shared = *FShared;
    {
        std::unique_lock lock(shared.Mutex);
        shared.Changed.wait_for(lock, kLongestHold, [&] { return !shared.Busy; });
    }
    End();
    const std::lock_guard lock(shared.Mutex);
    return shared.Error;
}

void TWriteBack::End()
{
    if (!FThread.joinable()) {
        return;
    }
    FThread.request_stop();
    bool busy = false;
    {
        // Once the stop is asked for, the thread begins no flush: one not under way now never will be.
        const std::lock_guard lock(FShared->Mutex);
        busy = FShared->Busy;
    }
    if (busy) {
        FThread.detach(); // it ends when the flush returns, or with the program
    } else {
        FThread.join();
    }
}

void TWriteBack::Serve(const std::stop_token& Stop, const std::shared_ptr<TShared>& Shared)
{
    ::pthread_setname_np(::pthread_self(), "quenby-flush");
    TShared& shared = *Shared;
    TUniqueFd folder;
    for (;;) {
        {
            std::unique_lock lock(shared.Mutex);
            // A window copied during the last flush (one large file) is flushed at once.
            if (shared.Request < 0 && (!folder.IsOpen() || shared.Unflushed < kWindow)) {
                folder.Reset();
                shared.Requested.wait(lock, Stop, [&] { return shared.Request >= 0; });
            }
            if (Stop.stop_requested()) {
                return;
            }
            if (shared.Request >= 0) {
                folder.Reset(shared.Request);
                shared.Request = -1;
            }
            shared.Flushing = shared.Unflushed;
            shared.Busy = true;
            shared.Since = std::chrono::steady_clock::now();
        }
        const TSysError error = ::syncfs(folder.Get()) == 0 ? 0 : errno;
        {
            const std::lock_guard lock(shared.Mutex);
            shared.Unflushed -= shared.Flushing;
            shared.Flushing = 0;
            shared.Busy = false;
            if (shared.Error == 0) {
                shared.Error = error;
            }
        }
        shared.Changed.notify_all();
    }
}

} // namespace quenby
