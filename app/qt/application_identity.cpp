#include "application_identity.h"

#include <QApplication>

#include "quenby_icon.h"
#include "version.h"

namespace quenby::app {

void SetApplicationIdentity()
{
    QApplication::setApplicationName(QStringLiteral("Quenby"));
    QApplication::setApplicationVersion(QStringLiteral(QUENBY_VERSION));
    // Matches the installed quenby.desktop, so task bars group the window under its entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("quenby"));
    // Every window of the program, dialogs and message boxes included.
    QApplication::setWindowIcon(QuenbyIcon());
}

} // namespace quenby::app
