// Window tests on a real X server: each test program starts its own Xvfb and window manager, and
// its tests skip, saying why, when those programs are missing.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

#include "app_messages.h"
#include "application_identity.h"
#include "desktop_fixture.h"

namespace quenby::test {

std::string& DesktopSkipReason()
{
    static std::string reason;
    return reason;
}

} // namespace quenby::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    quenby::test::XDisplay display;
    if (display.Start()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        quenby::test::DesktopSkipReason() = display.FailureReason();
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int status = 0;
    {
        QApplication application(argc, argv);
        quenby::app::SetApplicationIdentity();
        // A message no test expected becomes a line on standard error instead of a box that waits.
        quenby::app::SetMessagesToStandardError(true);
        status = RUN_ALL_TESTS();
    }
    return status;
}
