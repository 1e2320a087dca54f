// Real key presses through the X server, and what the accessibility interface tells a screen reader.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QTimer>

#include <set>
#include <string>
#include <vector>

#include "command_line.h"
#include "date_time.h"
#include "date_time_picker.h"
#include "desktop_fixture.h"
#include "format_date_time.h"
#include "frm_help.h"
#include "frm_main.h"
#include "gate_clock.h"
#include "numbers_only_edit.h"
#include "path_edit.h"
#include "status_bar.h"
#include "temp_dir.h"

namespace quenby::app {
namespace {

using test::WaitUntil;

// The name a screen reader gives the control that has the keyboard.
QString FocusedName(QWidget& window)
{
    QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(&window)->focusChild();
    return focused != nullptr ? focused->text(QAccessible::Name) : QString();
}

// Every editable field in the window's accessible tree, with its name; a field's own parts (the
// text inside a picker) are the field.
void CollectFields(QAccessibleInterface* node, std::multiset<QString>& names)
{
    const QAccessible::Role role = node->role();
    if (role == QAccessible::EditableText || role == QAccessible::SpinBox) {
        names.insert(node->text(QAccessible::Name));
        return;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* child = node->child(i); child != nullptr && !child->state().invisible) {
            CollectFields(child, names);
        }
    }
}

class KeyboardAndAccessibilityTest : public DesktopTest {
protected:
    // A source of one channel with one recording of today; returns the source folder.
    std::string MakeSource() const
    {
        const std::string day = Dir / ("src/ch1/" + FormatDateTime("yyyymmdd", Date()));
        test::MakeDirs(day);
        test::WriteFile(day + "/120000_a.wav", "a");
        return Dir / "src";
    }

    static void FillFields(TFrmMain& window, const std::string& source, const std::string& destination,
                           const std::string& log)
    {
        window.BEdtSourcePath->setText(QString::fromStdString(source));
        window.BEdtDestinationPath->setText(QString::fromStdString(destination));
        window.EdtMaxAge->setText(QStringLiteral("10"));
        window.BEdtLogFile->setText(QString::fromStdString(log));
    }

    test::TempDir Dir;
};

TEST_F(KeyboardAndAccessibilityTest, TabStopsOnceAtEachPicker)
{
    TFrmMain window;
    window.SetCommandLine(ParseCommandLine({"/dt"})); // the date/time panel is shown
    ShowAndWaitForStartUp(window);
    ASSERT_TRUE(window.PnlDateTime->isVisible());
    window.CbxUseDateTime->setChecked(true);
    // Start takes the focus only while it is enabled: an existing source.
    window.BEdtSourcePath->setText(QString::fromStdString(Home.Dir().Path()));
    ASSERT_TRUE(WaitUntil([&] { return window.BtnStart->isEnabled(); }));
    Activate(window);
    window.BtnStart->setFocus();
    ASSERT_EQ(FocusedName(window), QStringLiteral("Start"));
    const char* const forward[] = {"Use Date/Time fields", "Start Date", "Start Time", "End Date", "End time",
                                   "Source Folder"};
    for (const char* expected : forward) {
        SCOPED_TRACE(expected);
        PressKeys({"Tab"});
        EXPECT_TRUE(WaitUntil([&] { return FocusedName(window) == QString::fromUtf8(expected); }))
            << "focus stayed on " << FocusedName(window).toStdString();
    }
    const char* const backward[] = {"End time", "End Date", "Start Time"};
    for (const char* expected : backward) {
        SCOPED_TRACE(expected);
        PressKeys({"shift+Tab"});
        EXPECT_TRUE(WaitUntil([&] { return FocusedName(window) == QString::fromUtf8(expected); }))
            << "focus stayed on " << FocusedName(window).toStdString();
    }
}

// Alt+Down and F4 open a date picker's calendar; the arrow keys and Return pick a day in it,
// Escape closes it and leaves the date alone.
TEST_F(KeyboardAndAccessibilityTest, AltDownAndF4OpenTheCalendar)
{
    TFrmMain window;
    window.SetCommandLine(ParseCommandLine({"/dt"})); // the date/time panel is shown
    ShowAndWaitForStartUp(window);
    ASSERT_TRUE(window.PnlDateTime->isVisible());
    window.CbxUseDateTime->setChecked(true);
    Activate(window);
    const auto calendarOpen = [] {
        QWidget* popup = QApplication::activePopupWidget();
        return popup != nullptr && popup->isVisible();
    };
    struct Case {
        const char* Name;
        const char* Opens;
        std::vector<std::string> InCalendar;
        int DaysMoved;
    };
    const Case cases[] = {
        {"Alt+Down, then the day before and Return", "alt+Down", {"Left", "Return"}, -1},
        {"F4, then Escape", "F4", {"Escape"}, 0},
        {"F4, then the week after and Return", "F4", {"Down", "Return"}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        window.DtpEndDate->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return FocusedName(window) == QStringLiteral("End Date"); }));
        const QDate before = window.DtpEndDate->date();
        PressKeys({c.Opens});
        ASSERT_TRUE(WaitUntil(calendarOpen))
            << "no calendar; the date is " << window.DtpEndDate->date().toString().toStdString();
        EXPECT_EQ(window.DtpEndDate->date(), before); // opening it changes nothing
        PressKeys(c.InCalendar);
        EXPECT_TRUE(WaitUntil([&] { return !calendarOpen(); }));
        EXPECT_TRUE(WaitUntil([&] { return window.DtpEndDate->date() == before.addDays(c.DaysMoved); }))
            << window.DtpEndDate->date().toString().toStdString();
    }
}

// An Alt chord that is no shortcut of the window types nothing into the field that has the keyboard;
// the shortcuts themselves still work. During a run Alt+S is no shortcut (the button reads "S&top").
TEST_F(KeyboardAndAccessibilityTest, AnAltChordThatIsNoShortcutTypesNothing)
{
    TFrmMain window;
    window.SetCommandLine(ParseCommandLine({"/dt"})); // the date/time panel is shown
    ShowAndWaitForStartUp(window);
    const std::string source = MakeSource();
    FillFields(window, source, Dir / "dst", Dir / "logs/run.log");
    ASSERT_TRUE(WaitUntil([&] { return window.BtnStart->isEnabled(); }));
    Activate(window);

    test::GateClock gate(1); // holds the run at its start
    struct EndTheRun {
        test::GateClock& Gate;
        TFrmMain& Window;
        ~EndTheRun()
        {
            Gate.Release();
            Window.close();
        }
    } endTheRun{gate, window};
    PressKeys({"alt+s"});
    ASSERT_TRUE(WaitUntil([&] { return gate.WaitUntilHeld(0); }));
    ASSERT_TRUE(WaitUntil([&] { return window.BtnStart->text() == QStringLiteral("S&top"); }));
    const std::vector<std::string> chords = {"alt+s", "alt+q", "alt+z", "alt+5", "alt+shift+q", "alt+slash"};
    struct Field {
        QLineEdit* Edit;
        const char* Name;
        const char* Plain; // a key the field takes, pressed after the chords
    };
    const Field fields[] = {{window.BEdtDestinationPath, "Destination Folder", "x"},
                            {window.BEdtSourcePath, "Source Folder", "x"},
                            {window.EdtMaxAge, "Maximum Age", "7"},
                            {window.BEdtLogFile, "Log File", "x"}};
    for (const Field& field : fields) {
        SCOPED_TRACE(field.Name);
        const QString before = field.Edit->text();
        field.Edit->setFocus();
        field.Edit->end(false);
        ASSERT_TRUE(WaitUntil([&] { return FocusedName(window) == QString::fromUtf8(field.Name); }));
        PressKeys(chords);
        // The plain key arrives after the chords, so they have been handled once it is there.
        PressKeys({field.Plain});
        const QString expected = before + QString::fromUtf8(field.Plain);
        EXPECT_TRUE(WaitUntil([&] { return field.Edit->text() == expected; })) << field.Edit->text().toStdString();
        field.Edit->setText(before);
    }
    // The pickers: a chord changes no part of the date or time.
    window.CbxUseDateTime->setChecked(true);
    for (TDateTimePicker* picker : {window.DtpStartDate, window.DtpEndTime}) {
        SCOPED_TRACE(picker->objectName().toStdString());
        const QString before = picker->dateTime().toString(Qt::ISODateWithMs);
        picker->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return picker->hasFocus(); }));
        PressKeys({"alt+1", "alt+2", "alt+q"});
        WaitUntil([] { return false; }, 200);
        EXPECT_EQ(picker->dateTime().toString(Qt::ISODateWithMs), before);
    }
    EXPECT_NE(window.RunningJob(), nullptr) << "a chord ended the run";
    // Alt+T is the shortcut of Stop, also from inside a field.
    window.BEdtSourcePath->setFocus();
    QTimer opener;
    QObject::connect(&opener, &QTimer::timeout, [&] {
        if (window.RunningJob() == nullptr || window.RunningJob()->StopFlag().load()) {
            gate.Release();
        }
    });
    opener.start(20);
    PressKeys({"alt+t"});
    EXPECT_TRUE(WaitUntil([&] { return window.RunningJob() == nullptr; }));
    EXPECT_EQ(window.BEdtSourcePath->text(), QString::fromStdString(source));
}

// Return and Enter press the Start button that has the keyboard, as Space does; in a field they
// start nothing.
TEST_F(KeyboardAndAccessibilityTest, ReturnPressesTheFocusedStartButton)
{
    const std::string source = MakeSource();
    TFrmMain window;
    ShowAndWaitForStartUp(window);
    struct Case {
        const char* Name;
        const char* Key;
        QWidget* Focus; // has the keyboard
        bool Starts;
    };
    const Case cases[] = {
        {"Return on Start", "Return", window.BtnStart, true},
        {"Enter of the keypad on Start", "KP_Enter", window.BtnStart, true},
        {"Space on Start", "space", window.BtnStart, true},
        {"Return in the source field", "Return", window.BEdtSourcePath, false},
        {"Return in the maximum age", "Return", window.EdtMaxAge, false},
        {"Enter of the keypad in the log file", "KP_Enter", window.BEdtLogFile, false},
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string destination = Dir / ("dst" + std::to_string(runs++));
        FillFields(window, source, destination, "");
        ASSERT_TRUE(WaitUntil([&] { return window.BtnStart->isEnabled(); }));
        Activate(window);
        if (c.Focus == window.BtnStart) {
            // Tab from the log field, as the keyboard reaches Start.
            window.BEdtLogFile->setFocus();
            ASSERT_TRUE(WaitUntil([&] { return window.BEdtLogFile->hasFocus(); }));
            PressKeys({"Tab"});
        } else {
            c.Focus->setFocus();
        }
        ASSERT_TRUE(WaitUntil([&] { return c.Focus->hasFocus(); })) << FocusedName(window).toStdString();
        PressKeys({c.Key});
        if (c.Starts) {
            EXPECT_TRUE(WaitUntil([&] {
                return window.RunningJob() == nullptr &&
                       window.StatusBar->currentMessage() == QStringLiteral("Completed: 1 copied, 0 skipped, 0 errors");
            })) << window.StatusBar->currentMessage().toStdString();
        } else {
            WaitUntil([] { return false; }, 300);
            EXPECT_EQ(window.RunningJob(), nullptr);
            EXPECT_EQ(window.StatusBar->currentMessage(), QString());
            EXPECT_EQ(window.BEdtSourcePath->text(), QString::fromStdString(source));
        }
        EXPECT_EQ(test::PathExists(destination), c.Starts);
    }
}

TEST_F(KeyboardAndAccessibilityTest, EveryFieldIsNamedAfterItsLabel)
{
    TFrmMain window;
    window.SetCommandLine(ParseCommandLine({"/dt"}));
    ShowAndWaitForStartUp(window);
    ASSERT_TRUE(window.PnlDateTime->isVisible());
    std::multiset<QString> names;
    CollectFields(QAccessible::queryAccessibleInterface(&window), names);
    const std::multiset<QString> labels = {
        QStringLiteral("Source Folder"), QStringLiteral("Destination Folder"), QStringLiteral("Maximum Age"),
        QStringLiteral("Log File"),      QStringLiteral("Start Date"),         QStringLiteral("Start Time"),
        QStringLiteral("End Date"),      QStringLiteral("End time"),
    };
    EXPECT_EQ(names, labels);
    QAccessibleInterface* log = QAccessible::queryAccessibleInterface(window.BEdtLogFile);
    EXPECT_NE(log->text(QAccessible::Description), QStringLiteral("Destination Folder"));
    EXPECT_FALSE(log->text(QAccessible::Description).isEmpty());
}

TEST_F(KeyboardAndAccessibilityTest, ReturnClosesTheHelpWindowAndEscapeDoesNot)
{
    TFrmHelp help;
    bool defaultButton = false;
    QTimer::singleShot(0, [&] {
        WaitUntilFramed(help);
        defaultButton = QAccessible::queryAccessibleInterface(help.BtnOK)->state().defaultButton;
        Activate(help);
        // Escape first: had it closed the window, the result would be a rejection.
        PressKeys({"Escape", "Return"});
        // Should neither key work, this ends the test's wait without hanging it.
        QTimer::singleShot(test::kDesktopWaitMs, &help, [&] { help.done(-1); });
    });
    const int result = help.exec();
    EXPECT_TRUE(defaultButton);
    EXPECT_EQ(result, QDialog::Accepted);
}

} // namespace
} // namespace quenby::app
