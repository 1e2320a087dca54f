#include "signal_bridge.h"

#include <QSocketNotifier>

namespace quenby::app {

TSignalBridge::TSignalBridge(QObject* parent) : QObject(parent)
{
    if (StopSignalHandle() < 0) {
        return;
    }
    FNotifier = new QSocketNotifier(StopSignalHandle(), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSignalBridge::ReadSignal);
}

void TSignalBridge::ReadSignal()
{
    for (int count = DrainStopSignals(); count > 0; --count) {
        emit Signalled(StopSignalReceived());
    }
}

} // namespace quenby::app
