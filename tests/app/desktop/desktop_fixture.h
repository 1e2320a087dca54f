// What every window test on the X server shares: a skip when there is no server, a private
// settings folder, a fixed today, every message caught, and the window's X id.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frm_main.h"
#include "window_test_fixture.h"
#include "x_display.h"

// Failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quenby::test {

// Why the X server could not be had; empty when it runs.
std::string& DesktopSkipReason();

} // namespace quenby::test

namespace quenby::app {

class DesktopTest : public WindowTest {
protected:
    void SetUp() override
    {
        if (!test::DesktopSkipReason().empty()) {
            GTEST_SKIP() << test::DesktopSkipReason();
        }
        WindowTest::SetUp();
    }

    static unsigned long XId(const QWidget& window) { return static_cast<unsigned long>(window.winId()); }

    // Waits until the window manager has framed the window and shows it.
    static void WaitUntilFramed(const QWidget& window)
    {
        const unsigned long id = XId(window);
        const auto framed = [&] {
            const auto managed = test::ManagedWindows();
            return std::find(managed.begin(), managed.end(), id) != managed.end() && test::WindowFrame(id) &&
                   window.isVisible();
        };
        // Now and then a window mapped while the window manager starts up is never taken over
        // (seen about once in a hundred starts): map it anew once, as a client that is ignored would.
        if (!test::WaitUntil(framed, test::kDesktopWaitMs / 4)) {
            std::fprintf(stderr, "window %lu not framed yet: mapping it again\n", id);
            test::XTool({"xdotool", "windowunmap", "--sync", std::to_string(id)});
            test::XTool({"xdotool", "windowmap", "--sync", std::to_string(id)});
        }
        ASSERT_TRUE(test::WaitUntil(framed))
            << "the window manager never framed window " << id << " (managed: " << test::ManagedWindows().size()
            << " windows, frame " << test::WindowFrame(id).has_value() << ", visible " << window.isVisible()
            << ", manager check: "
            << test::XTool({"xprop", "-root", "-notype", "_NET_SUPPORTING_WM_CHECK"}).value_or("-")
            << ", managers running: " << test::XTool({"pgrep", "-c", "-x", "openbox"}).value_or("-") << ")";
    }

    // Shows the main window and waits until its start-up has run and the window manager has framed it.
    static void ShowAndWaitForStartUp(TFrmMain& window)
    {
        window.show();
        ASSERT_TRUE(test::WaitUntil([&] { return !window.FStartDate.empty(); })) << "start-up never ran";
        WaitUntilFramed(window);
    }

    // Gives the window the keyboard through the window manager, as a click on it would.
    static void Activate(QWidget& window)
    {
        ASSERT_TRUE(test::XTool({"xdotool", "windowactivate", "--sync", std::to_string(XId(window))}));
        ASSERT_TRUE(test::WaitUntil([&] { return window.isActiveWindow(); })) << "the window never got the keyboard";
    }

    // When QUENBY_SCREENSHOTS names a folder: the window as the screen shows it, frame included, in
    // NAME.png there, for a person to look at.
    static void SaveScreenshot(QWidget& window, const char* name)
    {
        if (const char* folder = std::getenv("QUENBY_SCREENSHOTS")) {
            window.repaint();
            QApplication::processEvents();
            const QRect frame = window.frameGeometry();
            QGuiApplication::primaryScreen()
                ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                .save(QString::fromLocal8Bit(folder) + u'/' + QString::fromUtf8(name) + QStringLiteral(".png"));
        }
    }

    // Real key presses through the X server, to whichever window has the keyboard.
    static void PressKeys(const std::vector<std::string>& keys)
    {
        std::vector<std::string> args = {"xdotool", "key", "--clearmodifiers"};
        args.insert(args.end(), keys.begin(), keys.end());
        ASSERT_TRUE(test::XTool(args));
    }
};

} // namespace quenby::app
