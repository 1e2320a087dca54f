// Window tests run on Qt's offscreen platform, in one QApplication for the whole program.
#include <gtest/gtest.h>

#include <QApplication>

#include "app_messages.h"
#include "application_identity.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    quenby::app::SetApplicationIdentity();
    // A message no test expected becomes a line on standard error instead of a box that waits.
    quenby::app::SetMessagesToStandardError(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
