// Messages of an unattended run where there is no screen: lines on standard error, never a box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

#include "app_messages.h"

namespace quenby::app {
namespace {

TEST(AppMessagesTest, WithoutAScreenAnUnattendedMessageIsALineAndNoBox)
{
    ASSERT_TRUE(MessagesToStandardError());
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    struct BoxCounter : QObject {
        int Boxes = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
                ++Boxes;
                // Closed from its own event loop, so a box that appears cannot hang the test.
                QTimer::singleShot(0, watched, [box = static_cast<QMessageBox*>(watched)] { box->reject(); });
            }
            return false;
        }
    } counter;
    QApplication::instance()->installEventFilter(&counter);
    testing::internal::CaptureStderr();
    ShowMessage(QStringLiteral("Cannot create log file path!"));
    ShowException(QStringLiteral("'abc' is not a valid integer value"));
    // What a message is about comes first on standard error.
    ShowMessage(QStringLiteral("No destination folder!"), QStringLiteral("destination"));
    ShowException(QStringLiteral("'abc' is not a valid integer value"), QStringLiteral("maximum age"));
    const std::string lines = testing::internal::GetCapturedStderr();
    QApplication::instance()->removeEventFilter(&counter);
    EXPECT_EQ(counter.Boxes, 0);
    EXPECT_EQ(lines, "quenby: Cannot create log file path!\nquenby: 'abc' is not a valid integer value.\n"
                     "quenby: destination: No destination folder!\n"
                     "quenby: maximum age: 'abc' is not a valid integer value.\n");
}

} // namespace
} // namespace quenby::app
