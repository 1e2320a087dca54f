// The window's side of a backup job: status hand-overs and the end notification become queued
// calls on the main thread; work the job hands over runs there while the job waits.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "copy_files_thread.h"

namespace quenby::app {

class TQtJobHost : public QObject, public TJobHost {
    Q_OBJECT
public:
    // slot is the window's pointer to its running job; JobTerminated empties it.
    TQtJobHost(TCopyFilesThread*& slot, QObject* parent = nullptr);

    void StatusChanged(TCopyFilesThread& job) override;
    void ShowStatus(const std::string& text) override;
    void Synchronize(const std::function<void()>& fn) override;
    void JobTerminated(TCopyFilesThread& job) override;
    void JobThreadFinished() override;

    // Call before starting a job's thread.
    void JobStarting();
    // Job threads that have been started and have not finished yet.
    int LiveThreads() const { return FLiveThreads.load(); }
    // Blocks until every job thread has finished; for the very end of the program, when no
    // job can be waiting for the main thread any more.
    void WaitForThreads();

    const TRunOutcome& LastOutcome() const { return FLastOutcome; }

    // How long status changes are gathered before the status bar shows the latest one.
    static constexpr int kStatusIntervalMs = 50;

signals:
    void StatusText(const QString& text);
    void JobEnded();
    void ThreadFinished();

private:
    void ShowPendingStatus();

    TCopyFilesThread*& FCopyThread;
    QTimer FStatusTimer;
    TRunOutcome FLastOutcome;
    std::atomic<int> FLiveThreads{0};
    std::mutex FMutex;
    std::condition_variable FFinished;
};

} // namespace quenby::app
