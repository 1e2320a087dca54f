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
#include "date_time_picker.h"
#include "desktop_fixture.h"
#include "frm_help.h"
#include "frm_main.h"
#include "path_edit.h"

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

class KeyboardAndAccessibilityTest : public DesktopTest {};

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
