// The window's side of a backup job: word of a changed status starts a short timer on the main
// thread, which then reads the job's latest text; work the job hands over (the end of its run)
// runs on the main thread while the job waits, either at the next turn of the event loop or, once
// the loop has stopped, in WaitForThreads.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "copy_files_thread.h"
#include "run_control.h"

namespace quenby::app {

class TQtJobHost : public QObject, public TWindowJobHost {
    Q_OBJECT
public:
    explicit TQtJobHost(QObject* parent = nullptr);

    void StatusChanged(TCopyFilesThread& job) override;
    void Synchronize(const std::function<void()>& fn) override;
    void JobTerminated(TCopyFilesThread& job) override;
    void JobThreadFinished() override;

    void JobStarting() override;
    void SetJob(TCopyFilesThread* job) override { FJob = job; }
    TCopyFilesThread* Job() const override { return FJob; }
    // Job threads that have been started and have not finished yet.
    int LiveThreads() const { return FLiveThreads.load(); }
    // Jobs started so far.
    int JobsStarted() const { return FJobsStarted; }
    // Main thread, when the event loop no longer runs (the end of the program, or an exit forced
    // on it): blocks until every job thread has finished, running what the jobs hand over meanwhile.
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
    // Main thread: runs the work handed over so far.
    void RunHandOvers();

    struct THandOver {
        const std::function<void()>* Fn;
        bool Done = false;
    };

    TCopyFilesThread* FJob = nullptr;
    QTimer FStatusTimer;
    TRunOutcome FLastOutcome;
    std::atomic<int> FLiveThreads{0};
    int FJobsStarted = 0;
    std::mutex FMutex;
    // Signalled when a thread finishes, work is handed over, or handed-over work is done.
    std::condition_variable FChanged;
    std::deque<THandOver*> FHandOvers;
};

} // namespace quenby::app
