// Program entry: the switches that need no window, the choice of display, the two windows and
// the event loop.
#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app_messages.h"
#include "application_identity.h"
#include "frm_help.h"
#include "frm_main.h"
#include "qt_job_host.h"
#include "signal_bridge.h"
#include "version.h"

using namespace quenby::app;

namespace {

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

bool IsHelpSwitch(const char* param)
{
    if (param[0] != '/' && param[0] != '-') {
        return false;
    }
    const char* name = param + 1;
    return std::strcmp(name, "?") == 0 || strncasecmp(name, "help", 4) == 0;
}

void QuietMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        WriteErrorLine(message.toLocal8Bit().toStdString());
    }
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> params(argv + 1, argv + argc);
    if (params.size() == 1 && (params[0] == "--help" || params[0] == "--version")) {
        if (params[0] == "--version") {
            std::printf("Quenby %s\n", QUENBY_VERSION);
        } else {
            std::fputs(UsageText().toUtf8().constData(), stdout);
        }
        return 0;
    }

    if (!HasDisplay()) {
        if (params.size() >= 2) {
            // An unattended run from a scheduler: the same program, on a platform without a screen.
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else if (params.size() == 1 && IsHelpSwitch(params[0].c_str())) {
            std::fputs(UsageText().toUtf8().constData(), stdout);
            return 0;
        } else {
            std::fprintf(stderr, "quenby: no display (DISPLAY and WAYLAND_DISPLAY are unset); the window needs one.\n"
                                 "For an unattended backup run: quenby SOURCE DESTINATION [/Maxage:N] [/Log:FILE]\n");
            return 2;
        }
    }
    if (params.size() >= 2) {
        // A scheduler's mail should hold our own lines only, not the toolkit's notes.
        SetMessagesToStandardError(true);
        qInstallMessageHandler(QuietMessageHandler);
    }

    QApplication application(argc, argv);
    SetApplicationIdentity();
    int status = 0;
    try {
        FrmMain = new TFrmMain;
        FrmMain->SetParams(params);
        if (params.size() >= 2 && ::isatty(STDERR_FILENO) == 1) {
            FrmMain->EnableTerminalProgress(STDERR_FILENO);
        }
        FrmHelp = new TFrmHelp(FrmMain);
        TSignalBridge signalBridge;
        QObject::connect(&signalBridge, &TSignalBridge::Signalled, FrmMain, [] { FrmMain->TerminationRequested(); });
        FrmMain->show();
        QApplication::exec();
        status = FrmMain->ExitStatus();
        // The last job's own clean-up (its final log lines) finishes before the program ends.
        FrmMain->JobHost().WaitForThreads();
    } catch (...) {
        ReportCurrentException();
    }
    delete FrmMain;
    FrmMain = nullptr;
    FrmHelp = nullptr;
    return status;
}
