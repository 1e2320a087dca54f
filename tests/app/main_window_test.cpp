// The main window as it first appears.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "date_time_picker.h"
#include "frm_main.h"
#include "numbers_only_edit.h"
#include "path_edit.h"

namespace quenby::app {
namespace {

// Checks the main window on its own, without starting a backup: its first state, size limits,
// texts and places, keyboard order, accessible names and key filtering. Each test builds its own
// TFrmMain, so no widget state passes from one to the next. Checks on visibility, focus or the
// frame need the window shown first, and the Tab walks also make it the active window. Where many
// widgets share one rule, a table of cases is walked.
TEST(MainWindowTest, CaptionPanelAndCheckBoxAtFirstDisplay)
{
    TFrmMain window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quenby  v 2.2.0"));
    EXPECT_FALSE(window.PnlDateTime->isVisible());
    EXPECT_FALSE(window.CbxUseDateTime->isChecked());
    EXPECT_EQ(window.RunningJob(), nullptr);
    EXPECT_FALSE(window.FAutoRun);
    EXPECT_TRUE(window.FStartDate.empty());
}

TEST(MainWindowTest, CannotBeMaximisedOrGrowPastItsLimits)
{
    TFrmMain window;
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(window.maximumWidth(), 610);
    EXPECT_EQ(window.maximumHeight(), 315);
    // Qt clamps a resize to the maximum size, so asking for 2000 by 2000 must leave at most 610 by
    // 315 even before the window is shown.
    window.resize(2000, 2000);
    EXPECT_LE(window.width(), 610);
    EXPECT_LE(window.height(), 315);
    // Once shown, the limits are the frame's: the inside is smaller by the frame's margins.
    window.show();
    window.resize(2000, 2000);
    // Without a frame, frameGeometry() equals the inside, and the next check could not tell
    // whether the limits allow for the margins.
    ASSERT_GT(window.frameGeometry().width(), window.width()) << "the platform draws no frame";
    // With side margins of 5 pixels each, for example, the inside may be at most 600 wide, so that
    // 600 + 5 + 5 gives 610.
    EXPECT_EQ(window.frameGeometry().size(), QSize(610, 315));
}

TEST(MainWindowTest, ControlsCarryTheirTextsPlaceholdersAndPlaces)
{
    TFrmMain window;
    struct LabelCase {
        QLabel* Label;
        const char* Text;
        QPoint Place;
    };
    // pos() is relative to the parent widget, so places of labels with different parents do not
    // share one origin.
    const LabelCase labels[] = {
        {window.LblSource, "Source Folder", {12, 7}}, {window.LblDestination, "Destination Folder", {12, 51}},
        {window.LblMaxAge, "Maximum Age", {12, 107}}, {window.LblDays, "Days", {52, 130}},
        {window.LblLogFile, "Log File", {92, 107}},   {window.LblStartDate, "Start Date", {8, 17}},
        {window.LblStartTime, "Start Time", {9, 52}}, {window.LblEndDate, "End Date", {14, 87}},
        {window.LblEndTime, "End time", {17, 122}},
    };
    for (const auto& c : labels) {
        // All cases fail on the same lines below; the trace adds the label's text to tell them
        // apart.
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(c.Label->text(), QString::fromUtf8(c.Text));
        EXPECT_EQ(c.Label->pos(), c.Place);
    }
    EXPECT_EQ(window.BEdtSourcePath->placeholderText(), QStringLiteral("Tarnwell folder"));
    EXPECT_EQ(window.BEdtDestinationPath->placeholderText(), QStringLiteral("Destination Folder"));
    // The log field's names a log file, and what an empty field means.
    EXPECT_EQ(window.BEdtLogFile->placeholderText(), QStringLiteral("Log File (no log when empty)"));
    EXPECT_EQ(window.BEdtSourcePath->text(), QString());
    EXPECT_EQ(window.BEdtLogFile->text(), QStringLiteral("C:\\Logs\\Quenby.log"));
    EXPECT_EQ(window.EdtMaxAge->text(), QString());
    EXPECT_EQ(window.BtnStart->text(), QStringLiteral("&Start"));
    EXPECT_EQ(window.CbxUseDateTime->text(), QStringLiteral("Use Date/Time fields"));
    EXPECT_EQ(window.BEdtSourcePath->geometry(), QRect(12, 23, 381, 21));
    EXPECT_EQ(window.BEdtDestinationPath->geometry(), QRect(12, 67, 381, 21));
    EXPECT_EQ(window.EdtMaxAge->geometry(), QRect(12, 126, 36, 21));
    EXPECT_EQ(window.BEdtLogFile->geometry(), QRect(92, 126, 301, 21));
    EXPECT_EQ(window.BtnStart->geometry(), QRect(12, 163, 75, 25));
    EXPECT_EQ(window.PnlDateTime->geometry(), QRect(405, 8, 181, 189));
    EXPECT_EQ(window.DtpStartTime->displayFormat(), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(window.DtpEndTime->displayFormat(), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(window.File1->title(), QStringLiteral("&File"));
    EXPECT_EQ(window.Exit1->text(), QStringLiteral("E&xit"));
    EXPECT_EQ(window.Help1->title(), QStringLiteral("&Help"));
    EXPECT_EQ(window.HelpAbout1->text(), QStringLiteral("Help / &About"));
    EXPECT_FALSE(window.ProgressBar1->isTextVisible());
    // Each path field shows its folder button.
    for (TPathEdit* edit : {window.BEdtSourcePath, window.BEdtDestinationPath, window.BEdtLogFile}) {
        // This test never shows the window, so isVisible() is false here and the button's icon
        // decides.
        EXPECT_TRUE(edit->RightButton()->isVisible() || !edit->RightButton()->icon().isNull());
    }
}

// The date and time panel stays hidden here, so Tab goes from Start straight back to the source
// field. EachPickerIsOneTabStop shows the panel and finds the further stops in between.
TEST(MainWindowTest, TabOrderFollowsTheFields)
{
    TFrmMain window;
    window.show();
    // focusWidget() belongs to the active window. Without this call it could be null, and the key
    // clicks below would have no target.
    QApplication::setActiveWindow(&window);
    window.BEdtSourcePath->setFocus();
    QWidget* expected[] = {window.BEdtDestinationPath, window.EdtMaxAge, window.BEdtLogFile, window.BtnStart,
                           window.BEdtSourcePath};
    for (QWidget* next : expected) {
        // The key goes to whichever widget has the focus now, so one wrong step also shifts the
        // steps after it. The first failure is the one to look at.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST(MainWindowTest, EachPickerIsOneTabStop)
{
    TFrmMain window;
    window.show();
    window.PnlDateTime->show();
    // Tab skips disabled widgets, so the box is checked before the pickers are walked.
    window.CbxUseDateTime->setChecked(true);
    QApplication::setActiveWindow(&window);
    window.BtnStart->setFocus();
    // A picker has several parts, such as hours, minutes and seconds in HH:mm:ss. One Tab must
    // leave it altogether, not move on to its next part.
    QWidget* forward[] = {window.CbxUseDateTime, window.DtpStartDate, window.DtpStartTime,
                          window.DtpEndDate,     window.DtpEndTime,   window.BEdtSourcePath};
    for (QWidget* next : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // The focus is given as if by Tab, so the walk back starts from the state a user arriving by
    // keyboard would find.
    window.DtpEndTime->setFocus(Qt::TabFocusReason);
    QWidget* backward[] = {window.DtpEndDate, window.DtpStartTime, window.DtpStartDate, window.CbxUseDateTime};
    for (QWidget* previous : backward) {
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), previous) << previous->objectName().toStdString();
    }
}

TEST(MainWindowTest, FieldsAreNamedAfterTheirLabelsForScreenReaders)
{
    TFrmMain window;
    window.PnlDateTime->show();
    window.show();
    struct Case {
        QWidget* Field;
        const char* Name;
    };
    const Case cases[] = {
        {window.BEdtSourcePath, "Source Folder"}, {window.BEdtDestinationPath, "Destination Folder"},
        {window.EdtMaxAge, "Maximum Age"},        {window.BEdtLogFile, "Log File"},
        {window.DtpStartDate, "Start Date"},      {window.DtpStartTime, "Start Time"},
        {window.DtpEndDate, "End Date"},          {window.DtpEndTime, "End time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(c.Field);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(QAccessible::Name), QString::fromUtf8(c.Name));
        // The label says what it labels.
        const auto labels = field->relations(QAccessible::Label);
        // Exactly one label may claim the field. The assertion also stops the test before front()
        // is called on an empty list.
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front().first->text(QAccessible::Name), QString::fromUtf8(c.Name));
    }
    const QString logDescription =
        QAccessible::queryAccessibleInterface(window.BEdtLogFile)->text(QAccessible::Description);
    // The log field needs a description of its own, neither empty nor the text that belongs to the
    // destination field.
    EXPECT_FALSE(logDescription.isEmpty());
    EXPECT_NE(logDescription, QStringLiteral("Destination Folder"));
}

TEST(MainWindowTest, MaximumAgeFieldTakesDigitKeysOnly)
{
    TFrmMain window;
    window.show();
    window.EdtMaxAge->setFocus();
    for (const char* key : {"1", "a", "-", "5", " "}) {
        // The key code is 0 and only the text is set, so the field must judge the typed character.
        // Of 1, a, -, 5 and space, just 1 and 5 remain, giving "15". sendEvent() delivers at once,
        // so no wait is needed before the text is read.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(key));
        QApplication::sendEvent(window.EdtMaxAge, &press);
    }
    EXPECT_EQ(window.EdtMaxAge->text(), QStringLiteral("15"));
}

} // namespace
} // namespace quenby::app
