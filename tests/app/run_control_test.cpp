// Start/Stop, the run state on the button, progress bar and status bar, and closing during a run,
// driven by clicks on the real window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <iterator>

#include "app_messages.h"
#include "date_time.h"
#include "date_time_picker.h"
#include "format_date_time.h"
#include "frm_help.h"
#include "frm_main.h"
#include "gate_clock.h"
#include "numbers_only_edit.h"
#include "path_edit.h"
#include "qt_job_host.h"
#include "temp_dir.h"

namespace quenby::app {
namespace {

using test::ReadFile;
using test::TempDir;

// Runs real backups by clicking the Start button, then checks the button, progress bar, status
// bar, log and copied files against each other. The fixture gives each test a temporary folder, a
// window and a list of the messages raised. The usual order is MakeSource, FillFields, a click,
// WaitForIdle and UpdateRunState, and only then the checks. Tests that look at a run midway hold
// its worker with a GateClock, which must be released before anything waits for the run to end.
// Today gives the name of the day folder, which is the same under source and destination.
std::string Today()
{
    return FormatDateTime("yyyymmdd", Date());
}

class RunControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the window is shown and its start-up hand-off runs. The closing test later
        // reads the saved settings below this folder.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Dir / "config"));
        // The hook captures this and appends to Messages, so it must not outlive the fixture;
        // TearDown removes it.
        SetMessageHook([this](MessageKind, const QString& text) { Messages << text; });
        Window.show();
        // The start-up hand-off runs at the first turn of the event loop.
        QApplication::processEvents();
    }

    void TearDown() override
    {
        // The run must end before the hook goes, so that a late message still lands in Messages
        // and no worker uses the folder while it is being removed.
        WaitForIdle();
        SetMessageHook({});
    }

    // A source with one channel and files of today.
    void MakeSource(int files)
    {
        const std::string day = Dir / ("src/ch1/" + Today());
        test::MakeDirs(day);
        for (int i = 0; i < files; ++i) {
            // File 7 becomes 120007_7.wav and file 142 becomes 120042_142.wav. The part after the
            // underscore keeps names apart when the seconds repeat after 99.
            test::WriteFile(day + "/1200" + (i < 10 ? "0" : "") + std::to_string(i % 100) + "_" + std::to_string(i) +
                                ".wav",
                            "audio " + std::to_string(i));
        }
    }

    void FillFields()
    {
        Window.BEdtSourcePath->setText(QString::fromStdString(Dir / "src"));
        Window.BEdtDestinationPath->setText(QString::fromStdString(Dir / "dst"));
        Window.EdtMaxAge->setText(QStringLiteral("10"));
        Window.BEdtLogFile->setText(QString::fromStdString(Dir / "logs/run.log"));
        // Brings the button in line with the new fields at once, so that a click right afterwards
        // does not meet a Start that is still disabled.
        Window.UpdateRunState();
    }

    void WaitForIdle()
    {
        // Both conditions count: the window must have let go of its job, and the worker thread
        // must be gone. The loop gives up after 2000 waits of 5 ms, about 10 seconds, without
        // failing, so the checks that follow must notice a run that hangs. qWait() serves events
        // meanwhile, so the window can react to the worker.
        for (int i = 0; i < 2000 && (Window.RunningJob() != nullptr || Window.JobHost().LiveThreads() > 0); ++i) {
            QTest::qWait(5);
        }
        // Delivers what was still queued when the last thread ended.
        QApplication::processEvents();
    }

    // A click on Start that is refused with one message and leaves the window idle.
    void ExpectStartRefused(const QString& message)
    {
        QTest::mouseClick(Window.BtnStart, Qt::LeftButton);
        // Compares the whole list, so a second message, or one left from earlier in the test,
        // fails too.
        EXPECT_EQ(Messages, QStringList{message});
        EXPECT_EQ(Window.RunningJob(), nullptr);
        EXPECT_EQ(Window.JobHost().LiveThreads(), 0);
        Window.UpdateRunState();
        EXPECT_EQ(Window.BtnStart->text(), QStringLiteral("&Start"));
    }

    // Members are destroyed in reverse order: the window goes before the folder whose paths it
    // holds, and Messages goes before the window.
    TempDir Dir;
    TFrmMain Window;
    QStringList Messages;
};

TEST_F(RunControlTest, StartIsEnabledOnlyForAnExistingSourceOtherThanTheDestination)
{
    test::MakeDirs(Dir / "Src");
    struct Case {
        std::string Source;
        std::string Destination;
        bool Enabled;
    };
    // The destination need not exist: Dir/dst is never created, yet Start is enabled. A source
    // that is missing or empty disables it.
    const Case cases[] = {
        {"", Dir / "dst", false},          {Dir / "Src", Dir / "Src", false}, {Dir / "missing", Dir / "dst", false},
        {Dir / "Src", Dir / "dst", true},  {Dir / "Src", Dir / "src", true}, // letter case counts
        {Dir / "Src/", Dir / "Src", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source + " -> " + c.Destination);
        Window.BEdtSourcePath->setText(QString::fromStdString(c.Source));
        Window.BEdtDestinationPath->setText(QString::fromStdString(c.Destination));
        Window.UpdateRunState();
        EXPECT_EQ(Window.BtnStart->isEnabled(), c.Enabled);
    }
}

TEST_F(RunControlTest, RunFromTheButtonCopiesAndReturnsToIdle)
{
    MakeSource(3);
    FillFields();
    ASSERT_TRUE(Window.BtnStart->isEnabled());
    QTest::mouseClick(Window.BtnStart, Qt::LeftButton);
    WaitForIdle();
    Window.UpdateRunState();
    EXPECT_EQ(Window.BtnStart->text(), QStringLiteral("&Start"));
    EXPECT_EQ(Window.StatusBar->currentMessage(), QStringLiteral("Completed: 3 copied, 0 skipped, 0 errors"));
    // The bar is back from its busy state to the range up to 100, with nothing filled in.
    EXPECT_EQ(Window.ProgressBar1->maximum(), 100);
    EXPECT_EQ(Window.ProgressBar1->value(), 0);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
    EXPECT_EQ(ReadFile(Dir / ("dst/ch1/" + Today() + "/120000_0.wav")), "audio 0");
    const std::string log = ReadFile(Dir / "logs/run.log");
    // The line end is part of the search, so that a count such as 30 cannot pass for 3.
    EXPECT_NE(log.find("Files Copied:  3\r\n"), std::string::npos) << log;
}

TEST_F(RunControlTest, ButtonProgressAndStatusFollowTheRun)
{
    MakeSource(3);
    FillFields();
    test::GateClock gate(3); // holds the worker at the first time-stamped line of the walk
    QTest::mouseClick(Window.BtnStart, Qt::LeftButton);
    ASSERT_TRUE(gate.WaitUntilHeld());
    QApplication::processEvents();
    // The worker is held, so the run cannot end between this refresh and the checks below.
    Window.UpdateRunState();
    EXPECT_EQ(Window.BtnStart->text(), QStringLiteral("S&top"));
    EXPECT_EQ(Window.ProgressBar1->maximum(), 0); // busy, no position
    // Must come before the wait: a held worker would keep WaitForIdle going until its limit.
    gate.Release();
    WaitForIdle();
    Window.UpdateRunState();
    EXPECT_EQ(Window.BtnStart->text(), QStringLiteral("&Start"));
}

TEST_F(RunControlTest, StopEndsTheRunWithItsSummaryAndTheCancelNote)
{
    MakeSource(300); // enough that the stop lands while files are still being copied
    FillFields();
    QString trace;
    QLoggingCategory::setFilterRules(QStringLiteral("quenby.run.debug=true"));
    // A Qt message handler is a plain function pointer, so the lambda cannot capture trace and
    // reaches it through this static pointer.
    static QString* traceSink = nullptr;
    traceSink = &trace;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
            // Other categories may log during the run; only this one may add to the trace.
            if (QString::fromUtf8(context.category) == QStringLiteral("quenby.run")) {
                *traceSink += message;
            }
        });
    test::GateClock gate(4);
    QTest::mouseClick(Window.BtnStart, Qt::LeftButton);
    ASSERT_TRUE(gate.WaitUntilHeld());
    Window.UpdateRunState();
    ASSERT_EQ(Window.BtnStart->text(), QStringLiteral("S&top"));
    // The second click does not return until the run has ended, and the run cannot end while the
    // gate holds it. The release therefore comes from a timer, served by the events the click
    // handler processes. The 50 ms let the stop request arrive before the worker goes on.
    QTimer::singleShot(50, [&] {
        EXPECT_FALSE(Window.BtnStart->isEnabled() && Window.RunningJob() == nullptr);
        gate.Release();
    });
    QTest::mouseClick(Window.BtnStart, Qt::LeftButton); // returns once the run has ended
    // Put back while trace still exists, because the handler writes through a pointer to it.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(Window.RunningJob(), nullptr);
    EXPECT_TRUE(Window.BtnStart->isEnabled());
    // An exact match: the message must come once, with nothing else in its category.
    EXPECT_EQ(trace, QStringLiteral("Done"));
    WaitForIdle();
    Window.UpdateRunState();
    EXPECT_EQ(Window.BtnStart->text(), QStringLiteral("&Start"));
    const std::string log = ReadFile(Dir / "logs/run.log");
    // The status bar says what was done before the stop, as the log's summary counts it.
    const auto counted = [&log](const std::string& label) {
        const std::size_t at = log.find(label);
        return at == std::string::npos ? -1 : std::stoi(log.substr(at + label.size()));
    };
    EXPECT_EQ(Window.StatusBar->currentMessage().toStdString(),
              "Stopped: " + std::to_string(counted("Files Copied:  ")) + " copied, " +
                  std::to_string(counted("Files Skipped: ")) + " skipped, 0 errors, see " + Dir / "logs/run.log");
    EXPECT_NE(log.find("***Backup cancelled***"), std::string::npos) << log;
    // The first and the last occurrence are the same, so the note was written once.
    EXPECT_EQ(log.find("***Backup cancelled***"), log.rfind("***Backup cancelled***"));
    EXPECT_NE(log.find("Elapsed time:  "), std::string::npos);
    // Had all 300 files been copied, the stop would have come too late to prove anything.
    EXPECT_EQ(log.find("Files Copied:  300\r\n"), std::string::npos);
}

TEST_F(RunControlTest, TheOutcomeStaysUntilTheNextStartOrEdit)
{
    MakeSource(4);
    // Folders where two of the copies should go: two file errors.
    test::MakeDirs(Dir / ("dst/ch1/" + Today() + "/120001_1.wav"));
    // These folders stay in place, so each later run in this test meets the same two errors, while
    // files already copied add none.
    test::MakeDirs(Dir / ("dst/ch1/" + Today() + "/120002_2.wav"));
    FillFields();
    const QString withErrors =
        QStringLiteral("Completed with 2 errors: see ") + QString::fromStdString(Dir / "logs/run.log");
    const auto run = [&] {
        QTest::mouseClick(Window.BtnStart, Qt::LeftButton);
        WaitForIdle();
        Window.UpdateRunState();
    };
    run();
    EXPECT_EQ(Window.StatusBar->currentMessage(), withErrors);
    // Idle refreshes keep it.
    Window.UpdateRunState();
    EXPECT_EQ(Window.StatusBar->currentMessage(), withErrors);

    // Without a log file there is nothing to point to.
    Window.BEdtLogFile->setText(QString());
    // No UpdateRunState call comes before this check: the edit itself must clear the message.
    EXPECT_TRUE(Window.StatusBar->currentMessage().isEmpty());
    run();
    EXPECT_EQ(Window.StatusBar->currentMessage(), QStringLiteral("Completed with 2 errors"));

    // Each kind of edit clears it; so does the next Start, until that run has ended.
    const std::function<void()> edits[] = {
        [&] { QTest::keyClicks(Window.BEdtSourcePath, QStringLiteral("x")); },
        [&] { Window.BEdtDestinationPath->setText(Window.BEdtDestinationPath->text() + u'/'); },
        [&] { QTest::keyClicks(Window.EdtMaxAge, QStringLiteral("1")); },
        [&] { QTest::keyClicks(Window.BEdtLogFile, QStringLiteral("q.log")); },
        [&] {
            // Two clicks leave the box as it was, so the runs after this edit use the same
            // settings.
            Window.PnlDateTime->show();
            QTest::mouseClick(Window.CbxUseDateTime, Qt::LeftButton, {}, Window.CbxUseDateTime->rect().center());
            QTest::mouseClick(Window.CbxUseDateTime, Qt::LeftButton, {}, Window.CbxUseDateTime->rect().center());
        },
        [&] {
            // A disabled widget takes no key presses, so the picker is enabled by hand. Key_Down
            // then changes the time as a user would.
            Window.DtpEndTime->setEnabled(true);
            Window.DtpEndTime->setFocus();
            QTest::keyClick(Window.DtpEndTime, Qt::Key_Down);
        },
    };
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        SCOPED_TRACE("edit " + std::to_string(i));
        // The edit before may have spoilt a field, such as the source path with an added x, so the
        // fields are filled anew for each pass. Clearing the log name keeps the outcome text free
        // of a path.
        FillFields();
        Window.BEdtLogFile->setText(QString());
        run();
        ASSERT_EQ(Window.StatusBar->currentMessage(), QStringLiteral("Completed with 2 errors"));
        edits[i]();
        Window.UpdateRunState();
        EXPECT_TRUE(Window.StatusBar->currentMessage().isEmpty()) << Window.StatusBar->currentMessage().toStdString();
    }
    // The program's own changes to the pickers are no edit.
    FillFields();
    Window.BEdtLogFile->setText(QString());
    run();
    // Set through code, not through keys or the mouse, so the outcome must stay.
    Window.DtpStartDate->SetDate(EncodeDate(2001, 2, 3));
    EXPECT_EQ(Window.StatusBar->currentMessage(), QStringLiteral("Completed with 2 errors"));

    test::GateClock gate(1); // the run's start
    QTest::mouseClick(Window.BtnStart, Qt::LeftButton);
    ASSERT_TRUE(gate.WaitUntilHeld());
    // The worker is held at the run's start, so an empty status bar shows that the click cleared
    // the old outcome, not the run's end.
    EXPECT_TRUE(Window.StatusBar->currentMessage().isEmpty()) << Window.StatusBar->currentMessage().toStdString();
    gate.Release();
    WaitForIdle();
    Window.UpdateRunState();
    EXPECT_EQ(Window.StatusBar->currentMessage(), QStringLiteral("Completed with 2 errors"));
}

TEST_F(RunControlTest, ClosingDuringARunSavesTheSettingsAndWaitsForTheWorker)
{
    MakeSource(20);
    FillFields();
    test::GateClock gate(4);
    QTest::mouseClick(Window.BtnStart, Qt::LeftButton);
    ASSERT_TRUE(gate.WaitUntilHeld());
    // close() waits for the worker, so the release has to come from a timer that fires during that
    // wait.
    QTimer::singleShot(50, [&] { gate.Release(); });
    Window.close();
    // Checked without WaitForIdle: close() itself must have seen the worker out.
    EXPECT_EQ(Window.JobHost().LiveThreads(), 0);
    EXPECT_EQ(Window.RunningJob(), nullptr);
    const std::string settings = ReadFile(Dir / "config/Velquist, Inc./Quenby.reg");
    EXPECT_NE(settings.find("\"Source Path\"=\"" + Dir / "src" + "\""), std::string::npos) << settings;
    const std::string log = ReadFile(Dir / "logs/run.log");
    EXPECT_NE(log.find("***Backup cancelled***"), std::string::npos);
    EXPECT_NE(log.find("Elapsed time:  "), std::string::npos);
}

TEST_F(RunControlTest, LogFolderThatCannotBeCreatedStartsNothing)
{
    MakeSource(1);
    FillFields();
    // No folder can be created below a plain file, so blocker/logs is bound to fail.
    test::WriteFile(Dir / "blocker", "a file where a folder should be");
    Window.BEdtLogFile->setText(QString::fromStdString(Dir / "blocker/logs/run.log"));
    ExpectStartRefused(QStringLiteral("Cannot create log file path!"));
    // Refused before any copying: not even the destination folder was made.
    EXPECT_FALSE(test::PathExists(Dir / "dst"));
}

TEST_F(RunControlTest, EmptyDestinationStartsNoRun)
{
    // The walk would take it for the root folder of the file system.
    MakeSource(1);
    FillFields();
    Window.BEdtDestinationPath->setText(QString());
    ExpectStartRefused(QStringLiteral("No destination folder!"));
    // The refusal also comes before the log is opened.
    EXPECT_FALSE(test::PathExists(Dir / "logs/run.log"));
}

TEST_F(RunControlTest, BareLogFileNameGoesToTheCurrentFolder)
{
    MakeSource(1);
    FillFields();
    test::MakeDirs(Dir / "here");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(Dir / "here")));
    // The process id keeps the name apart from files of other test processes, which matters for
    // the check beside the program below.
    const std::string name = "quenby-test-" + std::to_string(::getpid()) + ".log";
    Window.BEdtLogFile->setText(QString::fromStdString(name));
    QTest::mouseClick(Window.BtnStart, Qt::LeftButton);
    WaitForIdle();
    // Put back only after the run has ended, so the bare name means the same folder throughout.
    QDir::setCurrent(previous);
    const std::string expected = Dir / ("here/" + name);
    // The log must name its own full path, not the bare name typed into the field.
    EXPECT_NE(ReadFile(expected).find("Log File:    " + expected + "\r\n"), std::string::npos);
    EXPECT_FALSE(test::PathExists(QCoreApplication::applicationDirPath().toStdString() + "/" + name));
}

TEST_F(RunControlTest, ASecondClickWhileStartingCannotStartASecondRun)
{
    MakeSource(3);
    FillFields();
    int runsEnded = 0;
    // Counts finished runs. The wait below must come before the comparison, or a second run could
    // still be under way.
    QObject::connect(&Window.JobHost(), &TQtJobHost::JobEnded, [&] { ++runsEnded; });
    // This click arrives while the first one's handler is still processing events.
    QTimer::singleShot(0, [&] { QTest::mouseClick(Window.BtnStart, Qt::LeftButton); });
    QTest::mouseClick(Window.BtnStart, Qt::LeftButton);
    WaitForIdle();
    EXPECT_EQ(runsEnded, 1);
    const std::string log = ReadFile(Dir / "logs/run.log");
    // A second run would have added its own Source: line to the same log.
    EXPECT_EQ(log.find("Source:"), log.rfind("Source:"));
}

TEST_F(RunControlTest, HelpAboutShowsTheUsageModally)
{
    QString shown;
    // trigger() returns only when the modal window has closed, so the timer is set beforehand and
    // fires inside that window's event loop. Clicking OK there lets the test go on. If another
    // window were modal, the cast would give null and shown would stay empty.
    QTimer::singleShot(0, [&] {
        if (auto* help = qobject_cast<TFrmHelp*>(QApplication::activeModalWidget())) {
            shown = help->windowTitle();
            help->BtnOK->click();
        }
    });
    Window.HelpAbout1->trigger();
    EXPECT_EQ(shown, QStringLiteral("Quenby"));
}

} // namespace
} // namespace quenby::app
