// The window's side of a backup job on Windows: the job's news reach the main thread as window
// messages. A status change posts a message; handed-over work is sent, so the job waits until the
// main thread has run it, which it does whenever it reads its messages (modal loops included).
#pragma once

#include <windows.h>

#include <atomic>

#include "copy_files_thread.h"
#include "run_control.h"

namespace quenby::win32 {

// Posted: read the job's status text. Sent: run the std::function in lParam. Posted: a job thread
// has finished.
constexpr UINT WM_JOB_STATUS = WM_APP + 1;
constexpr UINT WM_JOB_SYNCHRONIZE = WM_APP + 2;
constexpr UINT WM_JOB_THREAD_FINISHED = WM_APP + 3;

class TWin32JobHost : public app::TWindowJobHost {
public:
    // slot is the window's pointer to its running job; JobTerminated empties it.
    explicit TWin32JobHost(TCopyFilesThread*& slot) : FCopyThread(slot) {}

    void SetWindow(HWND window) { FWindow = window; }

    void StatusChanged(TCopyFilesThread& job) override;
    void Synchronize(const std::function<void()>& fn) override;
    void JobTerminated(TCopyFilesThread& job) override;
    void JobThreadFinished() override;

    // Main thread, from the window's procedure.
    static void RunHandOver(LPARAM lParam);

    void JobStarting() override { ++FLiveThreads; }
    void SetJob(TCopyFilesThread* job) override { FCopyThread = job; }
    TCopyFilesThread* Job() const override { return FCopyThread; }
    int LiveThreads() const { return FLiveThreads.load(); }
    const TRunOutcome& LastOutcome() const { return FLastOutcome; }
    bool HasEnded() const { return FEnded; }
    void ClearEnded() { FEnded = false; }

private:
    TCopyFilesThread*& FCopyThread;
    HWND FWindow = nullptr;
    TRunOutcome FLastOutcome;
    bool FEnded = false;
    std::atomic<int> FLiveThreads{0};
};

} // namespace quenby::win32
