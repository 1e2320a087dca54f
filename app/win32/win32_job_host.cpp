#include "win32_job_host.h"

namespace quenby::win32 {

void TWin32JobHost::StatusChanged(TCopyFilesThread& /*job*/)
{
    PostMessageW(FWindow, WM_JOB_STATUS, 0, 0);
}

void TWin32JobHost::Synchronize(const std::function<void()>& fn)
{
    // The window outlives every job thread (closing waits for them), so the call always runs.
    SendMessageW(FWindow, WM_JOB_SYNCHRONIZE, 0, reinterpret_cast<LPARAM>(&fn));
}

void TWin32JobHost::RunHandOver(LPARAM lParam)
{
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
}

void TWin32JobHost::JobTerminated(TCopyFilesThread& job)
{
    FLastOutcome = job.Outcome();
    FEnded = true;
    if (FCopyThread == &job) {
        FCopyThread = nullptr;
    }
}

void TWin32JobHost::JobThreadFinished()
{
    --FLiveThreads;
    PostMessageW(FWindow, WM_JOB_THREAD_FINISHED, 0, 0);
}

} // namespace quenby::win32
