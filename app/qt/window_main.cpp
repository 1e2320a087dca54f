// The window library's entry: the toolkit, the two windows and the event loop. The program has
// installed the stop signals and chosen the platforms before it opened this library.
#include <QApplication>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app_messages.h"
#include "application_identity.h"
#include "console.h"
#include "display_loss.h"
#include "display_watch.h"
#include "frm_help.h"
#include "frm_main.h"
#include "monitoring.h"
#include "outcome_status.h"
#include "qt_job_host.h"
#include "run_outcome.h"
#include "signal_bridge.h"
#include "window_entry.h"

using namespace quenby::app;

namespace {

QtMessageHandler gToolkitHandler = nullptr;
bool gQuiet = false;
constexpr int kBeatMs = 1000;

// A toolkit that cannot start (no platform plugin, no file descriptors left) would abort: it
// ends the program with "no run" and its reason instead. A scheduler's mail holds our own lines
// only, not the toolkit's notes.
void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        WriteErrorLine("cannot start the window: " + message.toLocal8Bit().toStdString());
        ::_exit(Monitoring().End(esNoRun));
    }
    if (gQuiet) {
        if (type == QtCriticalMsg) {
            WriteErrorLine(message.toLocal8Bit().toStdString());
        }
    } else if (gToolkitHandler != nullptr) {
        gToolkitHandler(type, context, message);
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
QuenbyWindowMain(int argc, char** argv, const TCommandLine& commandLine, const char* platforms)
{
    const bool unattended = commandLine.Unattended;
    if (platforms != nullptr) {
        qputenv("QT_QPA_PLATFORM", QByteArray(platforms));
    }
    if (unattended) {
        SetMessagesToStandardError(true);
    }
    gQuiet = unattended;
    gToolkitHandler = qInstallMessageHandler(MessageHandler);

    // An unattended run's X display is watched from the toolkit's first connection on, so that a
    // display that stops answering never holds the run or its end (the watch outlives the toolkit).
    std::optional<TDisplayWatch> displayWatch;
    if (const char* display = std::getenv("DISPLAY"); unattended && display != nullptr && *display != '\0') {
        displayWatch.emplace(display);
    }
    QApplication application(argc, argv);
    QTimer beat;
    if (displayWatch && QGuiApplication::platformName() != QLatin1String("xcb")) {
        displayWatch.reset(); // no screen, or not X's
    } else if (displayWatch) {
        QObject::connect(&beat, &QTimer::timeout, [&displayWatch] { displayWatch->Beat(); });
        beat.start(kBeatMs);
        displayWatch->Beat();
    }
    SetApplicationIdentity();
    int status = 0;
    try {
        FrmMain = new TFrmMain;
        FrmMain->SetCommandLine(commandLine);
        // A dry run's lines go to standard output; no progress line runs beside them.
        if (unattended && !FrmMain->DryRun() && quenby::StandardErrorIsTerminal()) {
            FrmMain->EnableTerminalProgress(STDERR_FILENO);
        }
        FrmHelp = new TFrmHelp(FrmMain);
        TSignalBridge signalBridge;
        QObject::connect(&signalBridge, &TSignalBridge::Signalled, FrmMain, [] { FrmMain->TerminationRequested(); });
        if (unattended && QGuiApplication::platformName() == QLatin1String("offscreen")) {
            FrmMain->StartHidden();
        } else {
            FrmMain->show();
        }
        if (unattended) {
            GuardRunAgainstDisplayLoss(*FrmMain);
        }
        QApplication::exec();
        EndDisplayLossGuard();
        status = FrmMain->ExitStatus();
        // The last job's own clean-up (its final log lines) finishes before the program ends.
        FrmMain->JobHost().WaitForThreads();
    } catch (...) {
        EndDisplayLossGuard();
        ReportCurrentException();
        status = unattended ? esNoRun : 0;
    }
    // What is left is the toolkit's own teardown, which a display that no longer answers must
    // not hold.
    if (displayWatch) {
        displayWatch->Settle(status);
    }
    delete FrmMain;
    FrmMain = nullptr;
    FrmHelp = nullptr;
    return status;
}
