#include "qt_job_host.h"

#include "shown_path.h"
#include "stop_signals.h"

namespace quenby::app {

TQtJobHost::TQtJobHost(QObject* parent) : QObject(parent)
{
    FStatusTimer.setSingleShot(true);
    FStatusTimer.setInterval(kStatusIntervalMs);
    connect(&FStatusTimer, &QTimer::timeout, this, &TQtJobHost::ShowPendingStatus);
}

void TQtJobHost::StatusChanged(TCopyFilesThread&)
{
    // One queued call per gathering interval: the job does not ask again until its text is read.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!FStatusTimer.isActive()) {
                FStatusTimer.start();
            }
        },
        Qt::QueuedConnection);
}

void TQtJobHost::ShowPendingStatus()
{
    // The job may have ended meanwhile; then there is nothing to show.
    if (FJob != nullptr) {
        emit StatusText(DecodePath(FJob->TakeStatusText()));
    }
}

void TQtJobHost::Synchronize(const std::function<void()>& fn)
{
    THandOver handOver{&fn};
    std::unique_lock lock(FMutex);
    FHandOvers.push_back(&handOver);
    FChanged.notify_all();
    lock.unlock();
    QMetaObject::invokeMethod(this, &TQtJobHost::RunHandOvers, Qt::QueuedConnection);
    lock.lock();
    FChanged.wait(lock, [&handOver] { return handOver.Done; });
}

void TQtJobHost::RunHandOvers()
{
    while (true) {
        THandOver* handOver = nullptr;
        {
            std::lock_guard lock(FMutex);
            if (FHandOvers.empty()) {
                return;
            }
            handOver = FHandOvers.front();
            FHandOvers.pop_front();
        }
        // The job goes on even when the work raised an error.
        struct TRelease {
            TQtJobHost& Host;
            THandOver& HandOver;
            ~TRelease()
            {
                std::lock_guard lock(Host.FMutex);
                HandOver.Done = true;
                Host.FChanged.notify_all();
            }
        } release{*this, *handOver};
        (*handOver->Fn)();
    }
}

void TQtJobHost::JobTerminated(TCopyFilesThread& job)
{
    // The job is destroyed after this returns: no stop signal may reach its flag any more.
    DisarmStopFlag();
    FLastOutcome = job.Outcome();
    FStatusTimer.stop();
    if (FJob == &job) {
        FJob = nullptr;
    }
    emit JobEnded();
}

void TQtJobHost::JobStarting()
{
    ++FJobsStarted;
    FLiveThreads.fetch_add(1);
}

void TQtJobHost::JobThreadFinished()
{
    // Queued first: once the count is down, the main thread may destroy this host.
    QMetaObject::invokeMethod(this, &TQtJobHost::ThreadFinished, Qt::QueuedConnection);
    std::lock_guard lock(FMutex);
    FLiveThreads.fetch_sub(1);
    FChanged.notify_all();
}

void TQtJobHost::WaitForThreads()
{
    std::unique_lock lock(FMutex);
    while (FLiveThreads.load() > 0) {
        FChanged.wait(lock, [this] { return FLiveThreads.load() == 0 || !FHandOvers.empty(); });
        if (!FHandOvers.empty()) {
            lock.unlock();
            RunHandOvers();
            lock.lock();
        }
    }
}

} // namespace quenby::app
