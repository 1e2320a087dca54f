// SIGINT and SIGTERM as events on the main thread: the handler only writes the signal number to a
// pipe, and a socket notifier turns it into the Signalled signal.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace quenby::app {

class TSignalBridge : public QObject {
    Q_OBJECT
public:
    explicit TSignalBridge(QObject* parent = nullptr);
    ~TSignalBridge() override;

signals:
    void Signalled(int signalNumber);

private:
    void ReadSignal();

    QSocketNotifier* FNotifier = nullptr;
};

} // namespace quenby::app
