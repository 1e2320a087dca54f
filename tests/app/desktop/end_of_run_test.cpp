// The end of a run as a user at the keyboard meets it: where the focus lands, what the status bar
// says when no run took place, and what it says while the copies are written to disk.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "date_time.h"
#include "desktop_fixture.h"
#include "format_date_time.h"
#include "frm_main.h"
#include "gate_clock.h"
#include "numbers_only_edit.h"
#include "path_edit.h"
#include "status_bar.h"
#include "temp_dir.h"

namespace quenby::app {
namespace {

using test::WaitUntil;

QString FocusedName(QWidget& window)
{
    QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(&window)->focusChild();
    return focused != nullptr ? focused->text(QAccessible::Name) : QString();
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A descriptor held under flock, as another run holds its destination or its log.
class HeldLock {
public:
    explicit HeldLock(const std::string& path, int flags) : FFd(::open(path.c_str(), flags | O_CLOEXEC, 0600))
    {
        EXPECT_GE(FFd, 0) << path;
        EXPECT_EQ(::flock(FFd, LOCK_EX | LOCK_NB), 0) << path;
    }
    ~HeldLock() { ::close(FFd); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int FFd;
};

class EndOfRunTest : public DesktopTest {
protected:
    // One channel with the given recordings of today (of the clock in use when called).
    std::string MakeSource(std::initializer_list<const char*> names) const
    {
        const std::string day = Dir / ("src/ch1/" + FormatDateTime("yyyymmdd", Date()));
        test::MakeDirs(day);
        for (const char* name : names) {
            test::WriteFile(day + "/" + name, name);
        }
        return Dir / "src";
    }

    // Shows the window, fills its fields (after start-up, which loads the settings), gives it the
    // keyboard and presses Alt+S.
    static void StartByKeyboard(TFrmMain& window, const std::string& source, const std::string& destination,
                                const std::string& log, const QString& maxAge = QStringLiteral("10"))
    {
        ShowAndWaitForStartUp(window);
        window.BEdtSourcePath->setText(Q(source));
        window.BEdtDestinationPath->setText(Q(destination));
        window.EdtMaxAge->setText(maxAge);
        window.BEdtLogFile->setText(Q(log));
        ASSERT_TRUE(WaitUntil([&] { return window.BtnStart->isEnabled(); }));
        Activate(window);
        PressKeys({"alt+s"});
    }

    test::TempDir Dir;
};

// However the run ends, the keyboard is back on Start, and a key pressed then edits no field.
TEST_F(EndOfRunTest, TheFocusGoesBackToStartHoweverTheRunEnds)
{
    enum class End { Stop, Completed, WithErrors };
    struct Case {
        const char* Name;
        End How;
        const char* Outcome; // before the log's path, where the status names it
    };
    const Case cases[] = {
        {"stopped with Alt+T", End::Stop, "Stopped: 0 copied, 0 skipped, 0 errors, see "},
        {"completed, the focus moved on meanwhile", End::Completed, "Completed: 2 copied, 0 skipped, 0 errors"},
        {"with errors, the focus moved on meanwhile", End::WithErrors, "Completed with 1 error: see "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const test::TempDir dir;
        test::GateClock gate(1); // holds the run at its start
        const std::string day = dir / ("src/ch1/" + FormatDateTime("yyyymmdd", Date()));
        test::MakeDirs(day);
        test::WriteFile(day + "/120000_a.wav", "a");
        test::WriteFile(day + "/120001_b.wav", "b");
        if (c.How == End::WithErrors) {
            test::MakeDirs(dir / ("dst/ch1/" + FormatDateTime("yyyymmdd", Date()) + "/120001_b.wav"));
        }
        TFrmMain window;
        // Should the test stop half-way, the run still ends before the window goes.
        struct EndTheRun {
            test::GateClock& Gate;
            TFrmMain& Window;
            ~EndTheRun()
            {
                Gate.Release();
                Window.close();
            }
        } endTheRun{gate, window};
        ASSERT_NO_FATAL_FAILURE(StartByKeyboard(window, dir / "src", dir / "dst", dir / "logs/run.log"));
        // The event loop goes on meanwhile: Alt+S is still to be handled.
        ASSERT_TRUE(WaitUntil([&] { return gate.WaitUntilHeld(0); }));
        ASSERT_TRUE(WaitUntil([&] { return window.BtnStart->text() == QStringLiteral("S&top"); }));
        // Stop waits inside its own event loop until the run has ended: the gate opens from there.
        QTimer opener;
        QObject::connect(&opener, &QTimer::timeout, [&] {
            // Stop has asked the job to end (the button it disables is enabled again by the
            // refreshes while the window waits for the run).
            if (window.RunningJob() == nullptr || window.RunningJob()->StopFlag().load()) {
                gate.Release();
            }
        });
        if (c.How == End::Stop) {
            opener.start(20);
            PressKeys({"alt+t"});
        } else {
            PressKeys({"Tab"}); // on to a field
            ASSERT_TRUE(WaitUntil([&] {
                const QString name = FocusedName(window);
                return name.endsWith(QStringLiteral("Folder")) || name == QStringLiteral("Log File");
            })) << FocusedName(window).toStdString();
            gate.Release();
        }
        const QString outcome = Q(c.Outcome) + (c.How != End::Completed ? Q(dir / "logs/run.log") : QString());
        EXPECT_TRUE(WaitUntil([&] {
            return window.RunningJob() == nullptr && window.StatusBar->currentMessage() == outcome &&
                   window.BtnStart->isEnabled();
        })) << window.StatusBar->currentMessage().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return FocusedName(window) == QStringLiteral("Start"); }))
            << "the focus is on " << FocusedName(window).toStdString();
        if (c.How == End::Stop) {
            SaveScreenshot(window, "after-stop");
        }
        PressKeys({"x"});
        WaitUntil([] { return false; }, 200);
        EXPECT_EQ(window.BEdtSourcePath->text(), Q(dir / "src"));
        EXPECT_EQ(window.BEdtDestinationPath->text(), Q(dir / "dst"));
        EXPECT_EQ(window.BEdtLogFile->text(), Q(dir / "logs/run.log"));
        EXPECT_EQ(window.StatusBar->currentMessage(), outcome);
    }
}

// Every reason for no run: the box and the status bar name the same one, and the keyboard is back
// on Start.
TEST_F(EndOfRunTest, NoRunNamesItsReasonInTheStatusBarAsInTheBox)
{
    const std::string source = MakeSource({"120000_a.wav"});
    test::WriteFile(Dir / "plain", "not a folder");
    test::MakeDirs(Dir / "busy");
    test::MakeDirs(Dir / "logs");
    test::WriteFile(Dir / "logs/busy.log", "");
    struct Case {
        const char* Name;
        std::string Destination;
        std::string Log;
        QString MaxAge;
        QString Box;
        QString Status;
        std::function<std::unique_ptr<HeldLock>()> Hold = [] { return nullptr; };
    };
    const Case cases[] = {
        {"a destination whose parent is missing", Dir / "unmounted/dst", Dir / "logs/run.log", "10",
         "no run: the folder that should hold the destination does not exist: " + Q(Dir / "unmounted") +
             "/ (is its disk mounted?)",
         "No run: the folder that should hold the destination does not exist: " + Q(Dir / "unmounted") +
             "/ (is its disk mounted?)"},
        {"a destination that is a file", Dir / "plain", Dir / "logs/run.log", "10",
         "no run: cannot make or open the destination folder " + Q(Dir / "plain") + ": Not a directory",
         "No run: cannot make or open the destination folder " + Q(Dir / "plain") + ": Not a directory"},
        {"a log inside the source", Dir / "dst", source + "/run.log", "10",
         "no run: the log file is inside the source folder: " + Q(source + "/run.log"),
         "No run: the log file is inside the source folder: " + Q(source + "/run.log")},
        {"a log inside the destination", Dir / "dst", Dir / "dst/logs/run.log", "10",
         "no run: the log file is inside the destination folder: " + Q(Dir / "dst/logs/run.log"),
         "No run: the log file is inside the destination folder: " + Q(Dir / "dst/logs/run.log")},
        {"a destination inside the source", source + "/backup", Dir / "logs/run.log", "10",
         "no run: the destination is inside the source folder: " + Q(source + "/backup"),
         "No run: the destination is inside the source folder: " + Q(source + "/backup")},
        {"a destination in use", Dir / "busy", Dir / "logs/run.log", "10",
         "another Quenby run is using " + Q(Dir / "busy"), "No run: another Quenby run is using " + Q(Dir / "busy"),
         [this] { return std::make_unique<HeldLock>(Dir / "busy", O_RDONLY | O_DIRECTORY); }},
        {"a log in use", Dir / "dst", Dir / "logs/busy.log", "10",
         "another Quenby run is using " + Q(Dir / "logs/busy.log"),
         "No run: another Quenby run is using " + Q(Dir / "logs/busy.log"),
         [this] { return std::make_unique<HeldLock>(Dir / "logs/busy.log", O_RDWR); }},
        {"no destination", "", Dir / "logs/run.log", "10", "No destination folder!", "No run: no destination folder"},
        {"a log folder that cannot be made", Dir / "dst", Dir / "plain/logs/run.log", "10",
         "Cannot create log file path!", "No run: cannot create log file path"},
        {"no maximum age", Dir / "dst", Dir / "logs/run.log", "", "'' is not a valid integer value.",
         "No run: '' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.clear();
        const std::unique_ptr<HeldLock> held = c.Hold();
        TFrmMain window;
        ASSERT_NO_FATAL_FAILURE(StartByKeyboard(window, source, c.Destination, c.Log, c.MaxAge));
        ASSERT_TRUE(WaitUntil([&] { return !Messages.empty() && window.RunningJob() == nullptr; }));
        WaitUntil([] { return false; }, 200); // idle refreshes come and go
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Text, c.Box);
        EXPECT_EQ(window.StatusBar->currentMessage(), c.Status);
        EXPECT_EQ(FocusedName(window), QStringLiteral("Start"));
        EXPECT_FALSE(test::PathExists(Dir / "dst/ch1")) << "a run took place";
        EXPECT_FALSE(test::PathExists(Dir / "dst/logs"));
        EXPECT_FALSE(test::PathExists(source + "/backup"));
    }
}

// While the run forces its copies to disk, the status bar says so instead of naming the last copy.
TEST_F(EndOfRunTest, TheStatusBarSaysWhenTheCopiesAreWrittenToDisk)
{
    const std::string source = MakeSource({"120000_a.wav", "120001_b.wav"});
    const std::string release = Dir / "release";
    ::setenv("QUENBY_TEST_SYNCFS_HOLD", release.c_str(), 1);
    TFrmMain window;
    ASSERT_NO_FATAL_FAILURE(StartByKeyboard(window, source, Dir / "dst", Dir / "logs/run.log"));
    const bool shown = WaitUntil(
        [&] { return window.StatusBar->currentMessage() == QStringLiteral("Writing the copies to disk..."); });
    const QString whileHeld = window.StatusBar->currentMessage();
    test::WriteFile(release, "");
    const bool ended = WaitUntil([&] { return window.RunningJob() == nullptr; });
    ::unsetenv("QUENBY_TEST_SYNCFS_HOLD");
    EXPECT_TRUE(shown) << whileHeld.toStdString();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WaitUntil([&] {
        return window.StatusBar->currentMessage() == QStringLiteral("Completed: 2 copied, 0 skipped, 0 errors");
    })) << window.StatusBar->currentMessage().toStdString();
}

// A path longer than the status bar loses its middle: the start of the text and the log's name stay.
TEST_F(EndOfRunTest, ALongOutcomeKeepsTheLogsNameInView)
{
    const std::string source = MakeSource({"120000_a.wav", "120001_b.wav"});
    test::MakeDirs(Dir / ("dst/ch1/" + FormatDateTime("yyyymmdd", Date()) + "/120001_b.wav"));
    std::string logFolder = Dir / "logs";
    for (const char* level : {"/recordings-of-the-front-desk-logger", "/kept-for-the-auditors-until-further-notice",
                              "/one-more-level-for-good-measure"}) {
        logFolder += level;
    }
    const std::string log = logFolder + "/quenby-nightly.log";
    TFrmMain window;
    ASSERT_NO_FATAL_FAILURE(StartByKeyboard(window, source, Dir / "dst", log));
    const QString outcome = QStringLiteral("Completed with 1 error: see ") + Q(log);
    ASSERT_TRUE(WaitUntil([&] { return window.StatusBar->currentMessage() == outcome; }))
        << window.StatusBar->currentMessage().toStdString();
    window.StatusBar->repaint();
    const QString shown = window.StatusBar->ShownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Completed with 1 error: see /"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/quenby-nightly.log"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(window.StatusBar->fontMetrics().horizontalAdvance(shown), window.StatusBar->MessageRect().width());
    // A screen reader still reads the whole text.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.StatusBar)->text(QAccessible::Name), outcome);
    SaveScreenshot(window, "long-outcome");
}

} // namespace
} // namespace quenby::app
