// What the window manager is told about the windows: titles, size limits and icon, read back from
// the X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <optional>
#include <string>

#include "desktop_fixture.h"
#include "frm_help.h"
#include "frm_main.h"
#include "process.h"
#include "temp_dir.h"

namespace quenby::app {
namespace {

using test::WaitUntil;

// The outer size: the window plus the frame the window manager draws around it.
std::optional<QSize> OuterSize(unsigned long window)
{
    const auto frame = test::WindowFrame(window);
    const auto client = test::ClientSize(window);
    if (!frame || !client) {
        return std::nullopt;
    }
    return QSize(client->Width + frame->Left + frame->Right, client->Height + frame->Top + frame->Bottom);
}

// The 64-pixel picture of data/quenby.svg: the folder's yellow and the copy arrow's green disc.
void ExpectQuenbyIcon(const std::vector<test::IconImage>& icons)
{
    std::vector<int> sizes;
    const test::IconImage* large = nullptr;
    for (const auto& icon : icons) {
        sizes.push_back(icon.Width);
        EXPECT_EQ(icon.Width, icon.Height);
        if (icon.Width == 64) {
            large = &icon;
        }
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128}));
    ASSERT_NE(large, nullptr);
    const auto pixel = [&](int x, int y) { return large->Pixels[static_cast<std::size_t>(y * 64 + x)]; };
    EXPECT_EQ(pixel(10, 30), 0xffe8b53aUL);
    EXPECT_EQ(pixel(50, 53), 0xff2e7d32UL);
    EXPECT_EQ(pixel(1, 1) >> 24, 0UL); // transparent outside the folder
}

class WindowManagerTest : public DesktopTest {
protected:
    // The title the window manager shows for the modal window that open() brings up.
    std::optional<std::string> TitleOfModal(const std::function<void()>& open)
    {
        std::optional<std::string> title;
        QTimer::singleShot(0, [&] {
            QWidget* modal = nullptr;
            EXPECT_TRUE(WaitUntil([&] {
                modal = QApplication::activeModalWidget();
                return modal != nullptr && modal->isVisible();
            }));
            if (modal != nullptr) {
                WaitUntilFramed(*modal);
                title = test::WindowTitle(XId(*modal));
                modal->close();
            }
        });
        open();
        return title;
    }
};

TEST_F(WindowManagerTest, EveryTitleReachesTheWindowManagerAsSet)
{
    TFrmMain window;
    ShowAndWaitForStartUp(window);
    EXPECT_EQ(test::WindowTitle(XId(window)), "Quenby  v 2.2.0");
    EXPECT_EQ(TitleOfModal([&] { window.HelpAbout1->trigger(); }), "Quenby");
    EXPECT_EQ(TitleOfModal([&] { window.BEdtSourcePathRightButtonClick(); }), "Select Tarnwell Folder:");
    EXPECT_EQ(TitleOfModal([&] { window.BEdtDestinationPathRightButtonClick(); }), "Select Destination Folder:");
}

TEST_F(WindowManagerTest, TheFrameNeverExceeds610By315AndTheWindowCannotBeMaximised)
{
    TFrmMain window;
    ShowAndWaitForStartUp(window);
    const unsigned long id = XId(window);

    // No maximise button and no maximise function in what the window manager is told.
    const auto motif = test::XProperty(id, "_MOTIF_WM_HINTS");
    ASSERT_TRUE(motif);
    unsigned long flags = 0, functions = 0, decorations = 0;
    ASSERT_EQ(std::sscanf(motif->c_str(), "%lx, %lx, %lx", &flags, &functions, &decorations), 3) << *motif;
    EXPECT_EQ(functions & 0x10, 0UL) << *motif;   // MWM_FUNC_MAXIMIZE
    EXPECT_EQ(decorations & 0x40, 0UL) << *motif; // MWM_DECOR_MAXIMIZE

    // Start-up widens the window to its largest width: the frame's.
    EXPECT_TRUE(WaitUntil([&] { return OuterSize(id) && OuterSize(id)->width() == 610; }))
        << "outer width " << (OuterSize(id) ? OuterSize(id)->width() : -1);
    const QSize started = *OuterSize(id);

    // A drag on the frame asks the window manager for more; it stops at the limits.
    ASSERT_TRUE(test::XTool({"xdotool", "windowsize", std::to_string(id), "2000", "2000"}));
    ASSERT_TRUE(WaitUntil([&] { return OuterSize(id) && *OuterSize(id) != started; }));
    EXPECT_EQ(*OuterSize(id), QSize(610, 315));

    // Asked to maximise all the same, the window stays within them.
    window.showMaximized();
    ASSERT_TRUE(WaitUntil([&] {
        const auto state = test::XProperty(id, "_NET_WM_STATE");
        return state && state->find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos;
    }));
    QApplication::processEvents();
    ASSERT_TRUE(OuterSize(id));
    EXPECT_LE(OuterSize(id)->width(), 610);
    EXPECT_LE(OuterSize(id)->height(), 315);
}

TEST_F(WindowManagerTest, EveryWindowShowsTheQuenbyIcon)
{
    TFrmMain window;
    ShowAndWaitForStartUp(window);
    ExpectQuenbyIcon(test::WindowIcons(XId(window)));
    TFrmHelp help(&window);
    help.show();
    WaitUntilFramed(help);
    ExpectQuenbyIcon(test::WindowIcons(XId(help)));
}

// The program itself, started from a desktop: its own title, icon and frame.
TEST_F(WindowManagerTest, TheProgramsWindowAsTheDesktopSeesIt)
{
    test::Process program({QUENBY_BINARY}, {{"XDG_CONFIG_HOME", Home.Dir() / "config"}});
    std::vector<unsigned long> windows;
    ASSERT_TRUE(WaitUntil([&] {
        windows = test::WindowsOfProcess(program.Pid());
        return windows.size() == 1 && test::WindowFrame(windows[0]);
    })) << "no window of the program";
    const unsigned long id = windows[0];
    EXPECT_EQ(test::WindowTitle(id), "Quenby  v 2.2.0");
    ExpectQuenbyIcon(test::WindowIcons(id));
    EXPECT_TRUE(WaitUntil([&] { return OuterSize(id) && OuterSize(id)->width() == 610; }));
    // A desktop logout: the window closes as File > Exit does.
    program.Signal(SIGTERM);
    const test::ProcessResult result = program.Wait(test::kDesktopWaitMs);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
}

} // namespace
} // namespace quenby::app
