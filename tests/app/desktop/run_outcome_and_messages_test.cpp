// The window after a run, and the message box of an unattended start, as a user at the screen
// sees them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app_messages.h"
#include "command_line.h"
#include "date_time.h"
#include "desktop_fixture.h"
#include "format_date_time.h"
#include "frm_main.h"
#include "json_value.h"
#include "numbers_only_edit.h"
#include "path_edit.h"
#include "process.h"
#include "temp_dir.h"
#include "tree.h"

namespace quenby::app {
namespace {

using test::WaitUntil;

// Reads the name through the accessibility interface, so the tests below check what a screen
// reader gets, not the widget's own text property. The interface is used directly, so the widget
// must be one that has it.
QString AccessibleName(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// Standard error goes to a file while it lives.
class CapturedStandardError {
public:
    // Works on descriptor 2 itself, not on a C++ stream, so it catches whatever the process writes
    // there, the toolkit's notes included. The file is truncated first and holds only what is
    // written from here on.
    explicit CapturedStandardError(const std::string& path) : FPath(path)
    {
        // Text still buffered belongs to the old target and must leave before the descriptor is
        // switched.
        std::fflush(stderr);
        // Keeps a second descriptor on the original standard error; without it Restore could not
        // bring that back.
        FSaved = ::dup(2);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        ::close(file);
    }
    ~CapturedStandardError() { Restore(); }
    // Puts the original standard error back and returns what was captured. A test may call it
    // early to read the text; the destructor then calls it again, which switches nothing and only
    // reads the file once more.
    std::string Restore()
    {
        if (FSaved >= 0) {
            // Buffered text must reach the file before descriptor 2 leaves it, or it would be
            // missing from the result.
            std::fflush(stderr);
            ::dup2(FSaved, 2);
            ::close(FSaved);
            // Marks the switch as undone, so that a second call neither duplicates nor closes a
            // descriptor that is gone.
            FSaved = -1;
        }
        return test::ReadFile(FPath);
    }

private:
    std::string FPath;
    int FSaved = -1;
};

class RunOutcomeAndMessagesTest : public DesktopTest {
protected:
    void TearDown() override
    {
        // The timeout is set through a free function and would outlast the test that shortened or
        // lengthened it, so it is reset after each one.
        SetUnattendedMessageTimeout();
        DesktopTest::TearDown();
    }
};

// Three recordings, two of them blocked, give one copy and two errors. The outcome must survive
// idle refreshes and go only when the user edits a field.
TEST_F(RunOutcomeAndMessagesTest, ARunWithErrorsLeavesItsOutcomeOnScreen)
{
    const test::TempDir dir;
    const std::string day = dir / ("src/ch1/" + FormatDateTime("yyyymmdd", Date()));
    test::MakeDirs(day);
    for (const char* name : {"120000_a.wav", "120001_b.wav", "120002_c.wav"}) {
        test::WriteFile(day + "/" + name, name);
    }
    // Folders where two of the copies should go.
    const std::string copies = dir / ("dst/ch1/" + FormatDateTime("yyyymmdd", Date()));
    // A folder that bears the copy's own name stands in its way, so this copy fails whatever
    // rights the test runs with, root's included.
    test::MakeDirs(copies + "/120001_b.wav");
    test::MakeDirs(copies + "/120002_c.wav");

    TFrmMain window;
    ShowAndWaitForStartUp(window);
    window.BEdtSourcePath->setText(QString::fromStdString(dir / "src"));
    window.BEdtDestinationPath->setText(QString::fromStdString(dir / "dst"));
    window.EdtMaxAge->setText(QStringLiteral("10"));
    window.BEdtLogFile->setText(QString::fromStdString(dir / "logs/run.log"));
    ASSERT_TRUE(WaitUntil([&] { return window.BtnStart->isEnabled(); }));

    // Alt+S presses Start.
    Activate(window);
    PressKeys({"alt+s"});
    const QString outcome =
        QStringLiteral("Completed with 2 errors: see ") + QString::fromStdString(dir / "logs/run.log");
    EXPECT_TRUE(WaitUntil([&] { return AccessibleName(window.StatusBar) == outcome; }))
        << AccessibleName(window.StatusBar).toStdString();
    // The button reads Stop during a run, so this name also shows that the window is ready for the
    // next one.
    EXPECT_EQ(AccessibleName(window.BtnStart), QStringLiteral("Start"));
    // Idle refreshes leave it there.
    WaitUntil([] { return false; }, 200);
    EXPECT_EQ(AccessibleName(window.StatusBar), outcome);

    SaveScreenshot(window, "after-errors");

    // Typing into a field clears it.
    window.BEdtDestinationPath->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return window.BEdtDestinationPath->hasFocus(); }));
    // End puts the caret behind the path, so the slash is appended to it; this key press is the
    // edit that clears the outcome.
    PressKeys({"End", "slash"});
    EXPECT_TRUE(WaitUntil([&] { return AccessibleName(window.StatusBar).isEmpty(); }))
        << AccessibleName(window.StatusBar).toStdString();
}

// The box is examined from an event filter while it is open, because it closes after 100 ms
// without any action of the test. What the filter sees is stored in locals and checked once the
// window has gone.
TEST_F(RunOutcomeAndMessagesTest, AnUnattendedStartShowsItsErrorInABoxThatClosesByItself)
{
    // With an empty hook the message is shown in a real box, which this test needs.
    SetMessageHook({});
    SetUnattendedMessageTimeout(std::chrono::milliseconds(100));
    // The box as the window system shows it, looked at before its timer can fire.
    std::optional<std::string> title;
    bool viewable = false;
    QString text;
    unsigned long boxId = 0;
    struct BoxWatch : QObject {
        std::function<void(QMessageBox&)> Seen;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Expose goes to the native window, not to the widget, hence the comparison with
            // windowHandle() below. It tells that the window system has begun to show the box.
            if (event->type() == QEvent::Expose) {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box != nullptr && box->windowHandle() == watched && Seen) {
                    Seen(*box);
                    // One look is enough: later expose events of the same box find no function and
                    // pass by.
                    Seen = nullptr;
                }
            }
            return false;
        }
    } watch;
    bool closedByTest = false;
    watch.Seen = [&](QMessageBox& box) {
        // Should the box wait for ever, this ends the test's wait without hanging it.
        QTimer::singleShot(test::kDesktopWaitMs, &box, [&] {
            closedByTest = true;
            box.reject();
        });
        // The number is kept because the box itself is gone when the list of managed windows is
        // searched for it at the end.
        boxId = XId(box);
        text = box.text();
        WaitUntil(
            [&] {
                const auto info = test::XTool({"xwininfo", "-id", std::to_string(boxId)});
                viewable = info && info->find("IsViewable") != std::string::npos;
                title = test::WindowTitle(boxId);
                return viewable && title;
            },
            test::kDesktopWaitMs, false);
    };
    QApplication::instance()->installEventFilter(&watch);

    const test::TempDir dir;
    CapturedStandardError err(dir / "stderr");
    TFrmMain window;
    window.SetCommandLine(ParseCommandLine({dir / "src", dir / "dst", "/Maxage:abc"}));
    window.show();
    const bool closed = WaitUntil([&] { return !window.isVisible(); });
    // Only the program's own lines: the toolkit may note things of its own here.
    std::string lines;
    // Each kept line gets its line feed back, so a second message of the program would make the
    // comparison below fail. The empty piece after the last line feed lacks the prefix and drops
    // out.
    for (const QString& line : QString::fromStdString(err.Restore()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("quenby: "))) {
            lines += line.toStdString() + "\n";
        }
    }
    QApplication::instance()->removeEventFilter(&watch);

    EXPECT_TRUE(viewable);
    EXPECT_EQ(title, "Quenby");
    EXPECT_EQ(text, QStringLiteral("'abc' is not a valid integer value."));
    // Nobody pressed OK: the box closed itself, then the window.
    EXPECT_TRUE(closed);
    // Tells a box that closed by its own timer from one that the fallback above had to reject.
    EXPECT_FALSE(closedByTest);
    EXPECT_TRUE(WaitUntil([&] {
        const auto managed = test::ManagedWindows();
        return std::find(managed.begin(), managed.end(), boxId) == managed.end();
    }));
    EXPECT_EQ(window.ExitStatus(), 2);
    // Standard error names what the box's text is about.
    EXPECT_EQ(lines, "quenby: maximum age: 'abc' is not a valid integer value.\n");
}

// The box's own timeout is as long as the test's wait, so a prompt close can only come from the
// stop request.
TEST_F(RunOutcomeAndMessagesTest, AStopRequestClosesTheBoxAtOnce)
{
    SetMessageHook({});
    SetUnattendedMessageTimeout(std::chrono::milliseconds(test::kDesktopWaitMs));
    const test::TempDir dir;
    CapturedStandardError err(dir / "stderr");
    TFrmMain window;
    window.SetCommandLine(ParseCommandLine({dir / "src", dir / "dst", "/Maxage:abc"}));
    // Runs inside the box's own event loop, as a signal's hand-over would.
    bool requested = false;
    bool closedAtOnce = false;
    QTimer stopper;
    stopper.setInterval(20);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer fires every 20 ms; the flag, set before the call, keeps the request to a
        // single one even if events are handled inside it.
        if (box != nullptr && box->isVisible() && !requested) {
            requested = true;
            window.TerminationRequested(); // what SIGTERM from a scheduler does
            // Read straight after the call returns: the box must be closed by then, not at some
            // later turn of the event loop.
            closedAtOnce = !box->isVisible();
        }
    });
    stopper.start();
    window.show();
    EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }));
    err.Restore();
    EXPECT_TRUE(requested);
    EXPECT_TRUE(closedAtOnce);
    // The stop request does not change the status: it stays 2, as for the box that closes by
    // itself.
    EXPECT_EQ(window.ExitStatus(), 2);
}

// The program started from a desktop launcher with parameters that allow no run: the box shows the
// window's text, and standard error names what it is about before it.
TEST_F(RunOutcomeAndMessagesTest, TheProgramShowsTheBoxAndEndsWithStatusTwo)
{
    const std::string dir = Home.Dir().Path();
    test::MakeDirs(dir + "/src");
    // A plain file where a folder is needed makes it impossible to create file/logs, which the
    // last case relies on.
    test::WriteFile(dir + "/file", "where the log's folder should be");
    struct Case {
        const char* What;
        std::vector<std::string> Args;
        std::string Err;
    };
    const Case cases[] = {
        {"a maximum age that is no number",
         {dir + "/src", dir + "/dst", "/Maxage:abc"},
         "quenby: maximum age: 'abc' is not a valid integer value.\n"},
        {"no destination", {dir + "/src", ""}, "quenby: destination: No destination folder!\n"},
        {"a log folder that cannot be made",
         {dir + "/src", dir + "/dst", "/Log:" + dir + "/file/logs/run.log"},
         "quenby: log file " + dir + "/file/logs/run.log: Cannot create log file path!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> args = {QUENBY_BINARY};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        // A configuration folder of its own keeps the settings of whoever runs the tests out of
        // the program.
        test::Process program(args, {{"XDG_CONFIG_HOME", dir + "/config"}});
        unsigned long box = 0;
        // The box belongs to another process and appears some time after its start, so its windows
        // are polled by title; 0 stands for none found yet.
        ASSERT_TRUE(WaitUntil([&] {
            for (const unsigned long window : test::WindowsOfProcess(program.Pid())) {
                if (test::WindowTitle(window) == "Quenby") {
                    box = window;
                }
            }
            return box != 0;
        })) << "no message box";
        // Waits until the box is the active window, as the Return that follows goes to whichever
        // window has the keyboard.
        ASSERT_TRUE(test::XTool({"xdotool", "windowactivate", "--sync", std::to_string(box)}));
        PressKeys({"Return"});
        const test::ProcessResult result = program.Wait(test::kDesktopWaitMs);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_EQ(result.Err, c.Err);
        // The destination was not even created, which shows that no run began.
        EXPECT_FALSE(test::PathExists(dir + "/dst"));
    }
}

// Every reason for no run is shown in a box when a display can be reached, a missing source too.
TEST_F(RunOutcomeAndMessagesTest, TheProgramShowsTheBoxForAMissingSource)
{
    const std::string missing = Home.Dir() / "missing";
    test::Process program({QUENBY_BINARY, missing, Home.Dir() / "dst", "/Maxage:1"},
                          {{"XDG_CONFIG_HOME", Home.Dir() / "config"}});
    unsigned long box = 0;
    ASSERT_TRUE(WaitUntil([&] {
        for (const unsigned long window : test::WindowsOfProcess(program.Pid())) {
            if (test::WindowTitle(window) == "Quenby") {
                box = window;
            }
        }
        return box != 0;
    })) << "no message box";
    ASSERT_TRUE(test::XTool({"xdotool", "windowactivate", "--sync", std::to_string(box)}));
    PressKeys({"Return"});
    const test::ProcessResult result = program.Wait(test::kDesktopWaitMs);
    EXPECT_EQ(result.ExitCode, 2);
    // Searching backwards from position 0 can match only there, so this checks that the text
    // starts with the prefix.
    EXPECT_EQ(result.Err.rfind("quenby: ", 0), 0U) << result.Err;
    EXPECT_NE(result.Err.find(missing), std::string::npos) << result.Err;
    // The first line feed is also the last character, so there is exactly one line. Empty text
    // would satisfy this comparison, npos on both sides, but fails the prefix check above.
    EXPECT_EQ(result.Err.find('\n'), result.Err.size() - 1) << result.Err;
}

// An unattended start that a window runs writes the same record and metrics as one without it.
TEST_F(RunOutcomeAndMessagesTest, TheWindowsUnattendedRunLeavesItsRecordAndMetrics)
{
    // The program's own clock, whatever clock the tests of the window set.
    const std::string day = FormatDateTime("yyyymmdd", SystemNow());
    test::PutFile(Home.Dir() / ("src/ch1/" + day + "/000001_a.wav"), "audio", 1'700'000'000);
    const std::string record = Home.Dir() / "run.json";
    const std::string metrics = Home.Dir() / "quenby.prom";
    test::Process program({QUENBY_BINARY, Home.Dir() / "src", Home.Dir() / "dst", "--silent-days", "1", "--record",
                           record, "/Metrics:" + metrics},
                          {{"XDG_CONFIG_HOME", Home.Dir() / "config"}});
    const test::ProcessResult result = program.Wait(test::kDesktopWaitMs);
    // Ends the test here with the program's own error text, since the checks below read files that
    // only a finished run leaves.
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    std::string error;
    const std::optional<test::JsonValue> json = test::ParseJson(test::ReadFile(record), &error);
    ASSERT_TRUE(json) << error;
    EXPECT_EQ((*json)["outcome"].Str(), "completed");
    EXPECT_EQ((*json)["counts"]["files_copied"].Int(), 1);
    EXPECT_EQ((*json)["channels"][0]["newest"]["name"].Str(), "000001_a.wav");
    // The line feeds on both sides pin a whole line: a count of 10 or a longer name ending in this
    // one would not match.
    EXPECT_NE(test::ReadFile(metrics).find("\nquenby_last_run_files_copied 1\n"), std::string::npos);
}

} // namespace
} // namespace quenby::app
