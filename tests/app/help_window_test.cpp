// The help window with the command-line usage.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "frm_help.h"

namespace quenby::app {
namespace {

// Reads the state straight after construction, so the text and size must be set without the window
// being shown.
TEST(HelpWindowTest, ShowsTheSixUsageLines)
{
    TFrmHelp help;
    EXPECT_EQ(help.windowTitle(), QStringLiteral("Quenby"));
    EXPECT_EQ(help.size(), QSize(532, 173));
    const QStringList expected = {
        QStringLiteral("Command Line Options"),
        QString(),
        QStringLiteral("Quenby <SourceFolder> <DestinationFolder> [/Maxage:xxx]  [/Log:LogFileName]"),
        QStringLiteral("         Where: xx is the number of days to backup (default 10)"),
        QStringLiteral("                      LogFileName is the path and name of the log file. (optional)"),
        QString(),
    };
    // Splitting keeps empty parts, so the last empty entry stands for a newline at the end of the
    // text and counts as the sixth block.
    EXPECT_EQ(help.Memo1->toPlainText().split(u'\n'), expected);
    EXPECT_EQ(help.Memo1->document()->blockCount(), 6);
    EXPECT_EQ(help.BtnOK->text(), QStringLiteral("&OK"));
}

TEST(HelpWindowTest, TheTextCannotBeEditedOrFocused)
{
    TFrmHelp help;
    help.show();
    QApplication::setActiveWindow(&help);
    const QString before = help.Memo1->toPlainText();
    EXPECT_TRUE(help.Memo1->isReadOnly());
    EXPECT_EQ(help.Memo1->focusPolicy(), Qt::NoFocus);
    // The keys go straight to the memo, although it cannot take the focus, so this tests read-only
    // apart from the focus policy.
    QTest::keyClicks(help.Memo1, QStringLiteral("typed"));
    QTest::keyClick(help.Memo1, Qt::Key_Delete);
    EXPECT_EQ(help.Memo1->toPlainText(), before);
    help.BtnOK->setFocus();
    // Tab has to come back to OK each time, which shows that no other widget is in the tab order.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), help.BtnOK);
    }
}

TEST(HelpWindowTest, EscapeDoesNothingAndOkCloses)
{
    TFrmHelp help;
    bool stillOpenAfterEscape = false;
    // exec() blocks, so the steps are queued beforehand and run inside its event loop. Escape goes
    // to the dialog and to the memo, since a key can be handled by either.
    QTimer::singleShot(0, [&] {
        QTest::keyClick(&help, Qt::Key_Escape);
        QTest::keyClick(help.Memo1, Qt::Key_Escape);
        stillOpenAfterEscape = help.isVisible();
        QTest::mouseClick(help.BtnOK, Qt::LeftButton);
    });
    help.exec();
    EXPECT_TRUE(stillOpenAfterEscape);
    EXPECT_FALSE(help.isVisible());
}

TEST(HelpWindowTest, OkIsTheDefaultButtonSoReturnCloses)
{
    TFrmHelp help;
    QAccessibleInterface* ok = QAccessible::queryAccessibleInterface(help.BtnOK);
    ASSERT_NE(ok, nullptr);
    // The accessible state shows that the button is marked as default, and the Return key below
    // shows that it acts as one.
    EXPECT_TRUE(ok->state().defaultButton);
    bool stillOpenAfterEscape = false;
    QTimer::singleShot(0, [&] {
        QApplication::setActiveWindow(&help);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        stillOpenAfterEscape = help.isVisible();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    // Should Return not work, this closes the window so the test cannot hang.
    bool closedByKey = true;
    // With help as context, the timer is dropped together with the window when the key worked in
    // time.
    QTimer::singleShot(10'000, &help, [&] {
        if (help.isVisible()) {
            closedByKey = false;
            help.reject();
        }
    });
    help.exec();
    EXPECT_TRUE(stillOpenAfterEscape);
    EXPECT_TRUE(closedByKey);
}

// The shortcut comes from the ampersand in "&OK". The key is sent to the window rather than the
// button, and the window is made active first because shortcuts work only in the active window.
TEST(HelpWindowTest, AltOPressesOk)
{
    TFrmHelp help;
    QTimer::singleShot(0, [&] {
        QApplication::setActiveWindow(&help);
        QTest::keyClick(&help, Qt::Key_O, Qt::AltModifier);
    });
    // A second timer closes the window should the key not work, so the test cannot hang.
    bool closedByKey = true;
    QTimer::singleShot(500, &help, [&] {
        if (help.isVisible()) {
            closedByKey = false;
            // reject() ends exec() without OK, and the flag cleared above makes the test fail
            // instead of passing on this route.
            help.reject();
        }
    });
    help.exec();
    EXPECT_TRUE(closedByKey);
}

} // namespace
} // namespace quenby::app
