// Program entry: the stop signals first, then the switches that need no window, the choice of
// display, the two windows and the event loop.
#include <QApplication>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app_messages.h"
#include "application_identity.h"
#include "check_run.h"
#include "command_line.h"
#include "display_loss.h"
#include "display_probe.h"
#include "frm_help.h"
#include "frm_main.h"
#include "qt_job_host.h"
#include "signal_bridge.h"
#include "version.h"

using namespace quenby::app;

namespace {

void QuietMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        WriteErrorLine(message.toLocal8Bit().toStdString());
    }
}

void PrintUsage()
{
    std::fputs(UsageText().toUtf8().constData(), stdout);
    const std::string_view gnu = GnuUsageText();
    std::fwrite(gnu.data(), 1, gnu.size(), stdout);
}

std::string NoDisplayText(const TDisplays& displays)
{
    if (!displays.XSet && !displays.WaylandSet) {
        return "no display (DISPLAY and WAYLAND_DISPLAY are unset); the window needs one.";
    }
    std::string named;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            named.append(named.empty() ? "" : ", ").append(variable).append("=").append(value);
        }
    }
    return "no display: " + named + " cannot be reached; the window needs one.";
}

} // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> params(argv + 1, argv + argc);
    const bool unattended = params.size() >= 2;
    // Before anything else: a stop in the first moments must find its handler, not end the program.
    InstallStopSignals(unattended);

    const TCommandLine commandLine = ParseCommandLine(params);
    if (commandLine.Version) {
        std::printf("Quenby %s\n", QUENBY_VERSION);
        return 0;
    }
    if (commandLine.Help) {
        PrintUsage();
        return 0;
    }
    for (const std::string& ignored : commandLine.Ignored) {
        WriteWarningLine("ignored parameter: " + ignored);
    }
    if (commandLine.Check) {
        // Needs no display: it only reads the backup and writes its lines.
        std::atomic<bool> stop{false};
        ArmStopFlag(&stop);
        const int status = RunCheck({*commandLine.Check, commandLine.LogFile.value_or(std::string()),
                                     ::isatty(STDERR_FILENO) == 1 ? STDERR_FILENO : -1, STDOUT_FILENO},
                                    stop);
        DisarmStopFlag();
        return status;
    }

    const TDisplays displays = DisplaysOfEnvironment();
    const std::string platforms = PlatformsToTry(displays, unattended);
    if (platforms.empty()) {
        std::string value;
        if (params.size() == 1 && (FindSwitch(params, "?", value) || FindSwitch(params, "Help", value))) {
            PrintUsage();
            return 0;
        }
        WriteErrorLine(NoDisplayText(displays));
        WriteErrorLine("for an unattended backup run: quenby SOURCE DESTINATION [/Maxage:N] [/Log:FILE]");
        return 2;
    }
    TDisplays reachable = displays;
    reachable.XAnswers = reachable.WaylandAnswers = true;
    if (unattended || platforms != PlatformsToTry(reachable, false)) {
        // A display that does not answer is left out; an unattended run falls back to no screen at all.
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platforms));
    }
    if (unattended) {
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
        // A dry run's lines go to standard output; no progress line runs beside them.
        if (unattended && !commandLine.DryRun && ::isatty(STDERR_FILENO) == 1) {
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
    }
    delete FrmMain;
    FrmMain = nullptr;
    FrmHelp = nullptr;
    return status;
}
