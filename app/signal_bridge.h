// The stop signals. InstallStopSignals runs first thing in main, before any thread or window
// exists, so that a stop is never lost and never kills the program outright. The handler records
// the request, sets the stop flag of the job it was given (so the job sees the stop without
// waiting for a turn of the event loop), and writes the signal number to a pipe that
// TSignalBridge turns into an event on the main thread.
#pragma once

#include <QObject>

#include <atomic>

class QSocketNotifier;

namespace quenby::app {

// SIGINT and SIGTERM, and for an unattended run SIGHUP (a closed terminal or ssh session), become
// stop requests; one that was ignored when the program started (nohup, a background job) stays
// ignored. SIGPIPE is ignored, so that a closed standard error costs a line, not the exit status.
void InstallStopSignals(bool unattended);

// The first stop signal received, or 0.
int StopSignalReceived();

// Main thread. From ArmStopFlag on, a stop signal sets *flag at once; DisarmStopFlag returns only
// when no handler can touch the flag any more, so the flag's owner may go right afterwards.
void ArmStopFlag(std::atomic<bool>* flag);
void DisarmStopFlag();

class TSignalBridge : public QObject {
    Q_OBJECT
public:
    explicit TSignalBridge(QObject* parent = nullptr);

signals:
    void Signalled(int signalNumber);

private:
    void ReadSignal();

    QSocketNotifier* FNotifier = nullptr;
};

} // namespace quenby::app
