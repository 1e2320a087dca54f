// The stop signals (stop_signals.h) as an event on the window's main thread.
#pragma once

#include <QObject>

#include "stop_signals.h"

class QSocketNotifier;

namespace quenby::app {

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
