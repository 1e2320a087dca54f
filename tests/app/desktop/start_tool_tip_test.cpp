// A Start button that cannot be pressed says why in its tool tip, as the mouse shows it.
#include <gtest/gtest.h>

#include <QCursor>
#include <QPushButton>
#include <QToolTip>

#include <filesystem>
#include <string>

#include "desktop_fixture.h"
#include "frm_main.h"
#include "path_edit.h"
#include "process.h"
#include "temp_dir.h"

namespace quenby::app {
namespace {

using test::WaitUntil;

// The program's current folder while it lives.
class InFolder {
public:
    explicit InFolder(const std::string& folder) { std::filesystem::current_path(folder); }
    ~InFolder() { std::filesystem::current_path(FPrevious); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path FPrevious = std::filesystem::current_path();
};

class StartToolTipTest : public DesktopTest {};

// An unattended run stores its folders as they were typed, relative ones too; a window started in
// another folder shows them, and its Start button says why it cannot be pressed.
TEST_F(StartToolTipTest, ADisabledStartSaysWhyInItsToolTip)
{
    const std::string there = Home.Dir() / "there";
    const std::string elsewhere = Home.Dir() / "elsewhere";
    test::MakeDirs(there + "/rec/ch1");
    test::MakeDirs(elsewhere);
    {
        const InFolder inThere(there);
        const test::ProcessResult run = test::RunProcess(
            {QUENBY_BINARY, "rec", "bv"}, test::NoDisplayEnv(Home.Dir() / "config"), test::kDesktopWaitMs);
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
    }
    const InFolder inElsewhere(elsewhere);
    TFrmMain window;
    ShowAndWaitForStartUp(window);
    ASSERT_EQ(window.BEdtSourcePath->text(), QStringLiteral("rec"));
    ASSERT_EQ(window.BEdtDestinationPath->text(), QStringLiteral("bv"));
    const QString missing =
        QStringLiteral("The source folder does not exist: rec (relative to %1)").arg(QString::fromStdString(elsewhere));
    EXPECT_TRUE(WaitUntil([&] { return !window.BtnStart->isEnabled() && window.BtnStart->toolTip() == missing; }))
        << window.BtnStart->toolTip().toStdString();

    // The mouse on the button shows it.
    Activate(window);
    const QPoint centre = window.BtnStart->mapToGlobal(window.BtnStart->rect().center());
    ASSERT_TRUE(
        test::XTool({"xdotool", "mousemove", "--sync", std::to_string(centre.x()), std::to_string(centre.y())}));
    EXPECT_TRUE(WaitUntil([&] { return QToolTip::isVisible() && QToolTip::text() == missing; }))
        << QToolTip::text().toStdString();
    SaveScreenshot(window, "start-disabled-tip");
    ASSERT_TRUE(test::XTool({"xdotool", "mousemove", "--sync", "0", "0"}));

    // The reason follows the fields; a button that can be pressed has no tip.
    window.BEdtSourcePath->setText(QString::fromStdString(there + "/rec"));
    window.BEdtDestinationPath->setText(QString::fromStdString(there + "/rec"));
    EXPECT_TRUE(WaitUntil([&] {
        return !window.BtnStart->isEnabled() &&
               window.BtnStart->toolTip() == QStringLiteral("The source and destination folders are the same");
    })) << window.BtnStart->toolTip().toStdString();
    window.BEdtDestinationPath->setText(QStringLiteral("bv"));
    EXPECT_TRUE(WaitUntil([&] { return window.BtnStart->isEnabled() && window.BtnStart->toolTip().isEmpty(); }))
        << window.BtnStart->toolTip().toStdString();
    window.BEdtSourcePath->clear();
    EXPECT_TRUE(WaitUntil([&] {
        return !window.BtnStart->isEnabled() && window.BtnStart->toolTip() == QStringLiteral("No source folder");
    })) << window.BtnStart->toolTip().toStdString();
}

} // namespace
} // namespace quenby::app
