// The date/time check box and the maximum-age field on the real window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QTest>

#include "date_time_picker.h"
#include "frm_main.h"
#include "numbers_only_edit.h"
#include "window_test_fixture.h"

namespace quenby::app {
namespace {

class RunWindowWidgetsTest : public WindowTest {
protected:
    // The panel is hidden at first display, so it is shown as well; its box and pickers could not
    // be clicked or focused otherwise. Activating the window lets its fields take the focus.
    void Show(TFrmMain& window)
    {
        window.show();
        window.PnlDateTime->show();
        QApplication::setActiveWindow(&window);
    }
    void ClickBox(TFrmMain& window)
    {
        QTest::mouseClick(window.CbxUseDateTime, Qt::LeftButton, {}, window.CbxUseDateTime->rect().center());
    }
    // Moves the focus in and out again to trigger what the field does on leaving. Show has to be
    // called first, because a field in a window that is not active cannot become the focus widget.
    void Leave(TFrmMain& window, QWidget* field)
    {
        field->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), field);
        window.BtnStart->setFocus();
    }
};

TEST_F(RunWindowWidgetsTest, TheBoxSwitchesBetweenPickersAndMaximumAge)
{
    TFrmMain window;
    Show(window);
    window.EdtMaxAge->setText(QStringLiteral("10"));

    ClickBox(window);
    ASSERT_TRUE(window.CbxUseDateTime->isChecked());
    // The casts give the list a single element type that the loop can use for date and time
    // pickers alike.
    for (QWidget* picker : {static_cast<QWidget*>(window.DtpStartDate), static_cast<QWidget*>(window.DtpStartTime),
                            static_cast<QWidget*>(window.DtpEndDate), static_cast<QWidget*>(window.DtpEndTime)}) {
        EXPECT_TRUE(picker->isEnabled()) << picker->objectName().toStdString();
    }
    EXPECT_FALSE(window.EdtMaxAge->isEnabled());

    // In date/time mode the texts come from the pickers, which the computation leaves alone.
    window.DtpStartDate->SetDate(EncodeDate(2024, 12, 30));
    // Every part is padded to two digits, so 8:05:09 becomes 080509.
    window.DtpStartTime->SetTime(EncodeTime(8, 5, 9));
    window.DtpEndDate->SetDate(EncodeDate(2025, 1, 2));
    window.DtpEndTime->SetTime(EncodeTime(17, 30, 0));
    window.ComputeRunWindow();
    EXPECT_EQ(window.FStartDate, "20241230");
    EXPECT_EQ(window.FStartTime, "080509");
    EXPECT_EQ(window.FEndDate, "20250102");
    EXPECT_EQ(window.FEndTime, "173000");
    // The picker still holds the date set above, so the computation read it and did not write it
    // back.
    EXPECT_EQ(window.DtpStartDate->Date(), EncodeDate(2024, 12, 30));

    // Clearing the box rewrites the pickers from the maximum age at once.
    ClickBox(window);
    ASSERT_FALSE(window.CbxUseDateTime->isChecked());
    EXPECT_FALSE(window.DtpStartDate->isEnabled());
    EXPECT_FALSE(window.DtpEndTime->isEnabled());
    EXPECT_TRUE(window.EdtMaxAge->isEnabled());
    // The pickers held other values a moment ago, so this shows that unchecking the box replaced
    // them with the ten days from the maximum age.
    ExpectTenDaysUpToToday(window);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(RunWindowWidgetsTest, LeavingTheMaximumAgeRecomputesOrReportsTheBadNumber)
{
    TFrmMain window;
    Show(window);
    window.EdtMaxAge->setText(QStringLiteral("3"));
    Leave(window, window.EdtMaxAge);
    // The expected dates are constants, so the test relies on today being fixed at 15 March 2025.
    // Three days back from there is 12 March.
    EXPECT_EQ(window.FStartDate, "20250312");
    EXPECT_TRUE(Messages.empty());

    // A bad number: the end date picker shows today already, everything else stays as it was.
    window.DtpEndDate->SetDate(EncodeDate(2020, 1, 1));
    // The end date and start time are moved to values that no computation would give, which shows
    // afterwards what was rewritten: only the end date.
    window.DtpStartTime->SetTime(EncodeTime(1, 2, 3));
    window.EdtMaxAge->clear();
    Leave(window, window.EdtMaxAge);
    const std::vector<TCaughtMessage> expected = {
        {MessageKind::Error, QStringLiteral("'' is not a valid integer value.")}};
    EXPECT_EQ(Messages, expected);
    EXPECT_EQ(window.DtpEndDate->Date(), EncodeDate(2025, 3, 15));
    // Still the start from the first, valid age. The error came before the start date was touched.
    EXPECT_EQ(window.DtpStartDate->Date(), EncodeDate(2025, 3, 12));
    EXPECT_EQ(window.DtpStartTime->Time(), EncodeTime(1, 2, 3));
    EXPECT_EQ(window.FStartDate, "20250312");
    EXPECT_EQ(window.FEndDate, "20250315");
}

TEST_F(RunWindowWidgetsTest, AnAgeBeyondThePickersRangeIsReportedWithoutHarm)
{
    TFrmMain window;
    Show(window);
    // These are the limits of a 32-bit integer. Both can be read as numbers, so the message is
    // about the date and not about an invalid integer.
    for (const char* age : {"2147483647", "-2147483648"}) {
        SCOPED_TRACE(age);
        Messages.clear();
        window.EdtMaxAge->setText(QString::fromLatin1(age));
        Leave(window, window.EdtMaxAge);
        const std::vector<TCaughtMessage> expected = {
            {MessageKind::Error, QStringLiteral("Failed to set calendar date or time.")}};
        EXPECT_EQ(Messages, expected);
        // The window is shared by both ages, so this also shows that neither attempt left a start
        // date behind.
        EXPECT_TRUE(window.FStartDate.empty());
    }
}

} // namespace
} // namespace quenby::app
