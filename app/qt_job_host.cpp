#include "qt_job_host.h"

#include "path_edit.h"
#include "signal_bridge.h"

namespace quenby::app {

TQtJobHost::TQtJobHost(TCopyFilesThread*& slot, QObject* parent) : QObject(parent), FCopyThread(slot)
{
    FStatusTimer.setSingleShot(true);
    FStatusTimer.setInterval(kStatusIntervalMs);
    connect(&FStatusTimer, &QTimer::timeout, this, &TQtJobHost::ShowPendingStatus);
}

void TQtJobHost::StatusChanged(TCopyFilesThread&)
{
    // One queued call per gathering interval: the job does not ask again until UpdateStatus ran.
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
    if (FCopyThread != nullptr) {
        FCopyThread->UpdateStatus();
    }
}

void TQtJobHost::ShowStatus(const std::string& text)
{
    emit StatusText(DecodePath(text));
}

void TQtJobHost::Synchronize(const std::function<void()>& fn)
{
    QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
}

void TQtJobHost::JobTerminated(TCopyFilesThread& job)
{
    // The job is destroyed after this returns: no stop signal may reach its flag any more.
    DisarmStopFlag();
    FLastOutcome = job.Outcome();
    FStatusTimer.stop();
    if (FCopyThread == &job) {
        FCopyThread = nullptr;
    }
    emit JobEnded();
}

void TQtJobHost::JobStarting()
{
    FLiveThreads.fetch_add(1);
}

void TQtJobHost::JobThreadFinished()
{
    // Queued first: once the count is down, the main thread may destroy this host.
    QMetaObject::invokeMethod(this, &TQtJobHost::ThreadFinished, Qt::QueuedConnection);
    std::lock_guard lock(FMutex);
    FLiveThreads.fetch_sub(1);
    FFinished.notify_all();
}

void TQtJobHost::WaitForThreads()
{
    std::unique_lock lock(FMutex);
    FFinished.wait(lock, [this] { return FLiveThreads.load() == 0; });
}

} // namespace quenby::app
